#pragma once

#include "platform/HXNotificationCenter.h"

#include <QDateTime>
#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <array>

#include "views/HXStepper.h"
class QLineEdit;
class VQTimeFieldEditor;

/// Told when the user has finished typing a value into a cell of a time or date control.
class VQTimeControlDelegate
{
public:
    virtual ~VQTimeControlDelegate() = default;
    virtual void controlTextDidEndEditing(const HXNotification &notification) = 0;
};

/// A time of day as three two-digit cells, hour, minute and second, separated by ":". Each cell is
/// edited in place by one field editor that takes digits only; an optional stepper steps the selected
/// cell, and a small caret under the control marks it. The value is a local date and time.
///
/// The geometry is worked out in the original's bottom-up coordinates (y grows upwards from the
/// control's bottom edge): `layoutForSize` and the drawing use them, and `mirrored` turns such a
/// rectangle into a widget rectangle.
class VQTimeControl : public QWidget
{
    Q_OBJECT

public:
    enum TextMovement { OtherTextMovement = 0, ReturnTextMovement = 16, TabTextMovement = 17, BacktabTextMovement = 18 };

    /// Posted with the control as object when a typed value has been taken; the user info holds
    /// "NSFieldEditor" (the field editor) and "NSTextMovement" (the key that ended the edit).
    static const QString ControlTextDidEndEditingNotification;

    struct Layout {
        std::array<QRectF, 3> cells;
        std::array<QRectF, 2> colons;
    };
    /// The cells and separators of a time control of `size`, bottom-up.
    static Layout timeLayoutForSize(const QSizeF &size);
    /// The rectangle `rect`, given bottom-up in a control `height` high, in widget coordinates.
    static QRectF mirrored(const QRectF &rect, qreal height);

    explicit VQTimeControl(QWidget *parent = nullptr);
    ~VQTimeControl() override;

    QDateTime date() const { return m_currentDate; }
    /// Takes `date` (as local time); the same value again does nothing, so an edit under way stays.
    void setDate(const QDateTime &date);

    int hour() const;
    int minute() const;
    int second() const;
    /// Moves the value by the difference to `value`; out-of-range values are ignored.
    virtual void setHour(int value);
    virtual void setMinute(int value);
    virtual void setSecond(int value);

    int selected() const { return m_selected; }
    void setSelected(int cell);

    int textSize() const { return m_textSize; }
    void setTextSize(int pixels);

    /// The delegate, not owned; it is told of every taken value.
    void setDelegate(VQTimeControlDelegate *delegate);
    VQTimeControlDelegate *delegate() const { return m_delegate; }

    /// Connects `stepper` (none to disconnect): it steps the selected cell.
    void setStepper(HXStepper *stepper);
    HXStepper *stepper() const { return m_stepper; }
    double stepperMidValue() const { return m_stepperMidValue; }

    /// Begins editing `cell` with its whole text selected.
    void editCell(int cell);
    /// Ends an edit under way without taking the typed text.
    void editOff();
    bool isUsingFieldEditor() const { return m_isUsingFieldEditor; }
    QLineEdit *fieldEditor() const;

    /// Takes the field editor's text as the selected cell's value when it is in range.
    virtual bool acceptNewValueInSelectedCell();
    virtual void hitStepperWithValue(int value);
    void takeIntValueFrom(HXStepper *sender);

    /// The text a cell shows (0 to 2).
    QString cellText(int cell) const { return m_texts.at(cell); }
    /// The present cells and separators, bottom-up.
    const Layout &cellLayout() const { return m_layout; }

    QSize sizeHint() const override;

    /// Whether the field editor may replace `length` characters at `start` with `replacement`.
    bool shouldChangeText(int start, int length, const QString &replacement);
    /// Ends the edit under way as the key `movement` asks.
    void textDidEndEditing(int movement);

signals:
    /// The value or a cell's text changed.
    void changed();
    /// Editing began on `cell`, or ended (-1).
    void editingChanged(int cell);
    /// Return ended an edit; connect to this to act on it (else the window's default button is pressed).
    void action();

protected:
    virtual int maximumForCell(int cell) const;
    virtual int minimumForCell(int cell) const;
    virtual int lengthForCell(int cell) const;
    virtual int componentForCell(int cell) const;
    virtual QString formatForCell(int cell, int value) const;
    virtual QString separator() const;
    virtual Layout layoutForSize(const QSizeF &size) const;
    virtual QString cellName(int cell) const;

    /// Moves the value by (`value` - the cell's component) units through `add`, then shows it.
    void setComponent(int cell, int value, const std::function<QDateTime(const QDateTime &, int)> &add);
    void refreshCells();

    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;

private:
    void placeFieldEditor();
    void pressDefaultButton();

    QDateTime m_currentDate;
    std::array<QString, 3> m_texts;
    Layout m_layout;
    int m_selected = 0;
    VQTimeControlDelegate *m_delegate = nullptr;
    bool m_isUsingFieldEditor = false;
    QPointer<HXStepper> m_stepper;
    double m_stepperMidValue = 0;
    int m_textSize = 13;
    VQTimeFieldEditor *m_fieldEditor = nullptr;
};
