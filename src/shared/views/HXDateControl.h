#pragma once

#include "views/VQTimeControl.h"

/// A date as year (four digits), month and day cells separated by "-". The time setters do nothing;
/// a value below 1 or above the cell's maximum (9999, 12, 31) is refused.
class HXDateControl : public VQTimeControl
{
    Q_OBJECT

public:
    /// The cells and separators of a date control of `size`, bottom-up.
    static Layout dateLayoutForSize(const QSizeF &size);

    explicit HXDateControl(QWidget *parent = nullptr);

    int year() const;
    int month() const;
    int day() const;
    void setYear(int value);
    void setMonth(int value);
    void setDay(int value);

    void setHour(int) override { }
    void setMinute(int) override { }
    void setSecond(int) override { }

    void hitStepperWithValue(int value) override;
    /// The cell showing a date component (0 year, 1 month, 2 day).
    int indexForDateComponent(int component) const { return component; }

    QSize sizeHint() const override;

protected:
    int maximumForCell(int cell) const override;
    int minimumForCell(int cell) const override;
    int lengthForCell(int cell) const override;
    int componentForCell(int cell) const override;
    QString formatForCell(int cell, int value) const override;
    QString separator() const override;
    Layout layoutForSize(const QSizeF &size) const override;
    QString cellName(int cell) const override;
};
