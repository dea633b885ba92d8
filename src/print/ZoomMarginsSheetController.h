/*
 * Declares a sheet whose state is two margins in points and the unit used to show them. The caller
 * passes these in when opening the sheet and reads them from the getters after OK.
 */
#pragma once

#include "controllers/HXSheetController.h"

#include <memory>

class DatafileSettingsData;
class QLineEdit;
class QRadioButton;

/// Asks for the left and right print margins before the window is zoomed to the printed width.
class ZoomMarginsSheetController : public HXSheetController
{
    Q_OBJECT

public:
    ZoomMarginsSheetController() = default;
    QString nibName() const override { return QStringLiteral("ZoomMarginsSheet"); }

    void beginSheetWithLeftMargin(double leftMargin, double rightMargin, bool useInches,
        std::shared_ptr<DatafileSettingsData> settings, QWidget *docWindow, QObject *delegate, DidEnd didEnd,
        const QVariant &contextInfo = QVariant());

    bool prepare() override;
    void okay() override;
    // Turns the typed numbers into points in the old unit, then shows the same margins in the new
    // one.
    void changeUnits();

    // Both conversions follow the current m_useInches, so their results change with the unit.
    double pixelsAsUnits(double points) const;
    double unitsAsPixels(double units) const;

    double leftMargin() const { return m_leftMargin; }
    // The setters change only the stored value; an open sheet shows it after the next
    // showFields().
    void setLeftMargin(double value) { m_leftMargin = value; }
    double rightMargin() const { return m_rightMargin; }
    void setRightMargin(double value) { m_rightMargin = value; }
    bool useInches() const { return m_useInches; }
    void setUseInches(bool value) { m_useInches = value; }
    const std::shared_ptr<DatafileSettingsData> &settings() const { return m_settings; }

    QLineEdit *marginsLeftField() const { return m_marginsLeftField; }
    QLineEdit *marginsRightField() const { return m_marginsRightField; }
    QRadioButton *inchesCell() const { return m_inches; }
    QRadioButton *centimetresCell() const { return m_centimetres; }

protected:
    void setup() override;

private:
    void readFields();
    void showFields();

    // 72 points are one inch.
    double m_leftMargin = 72, m_rightMargin = 72;
    bool m_useInches = true;
    std::shared_ptr<DatafileSettingsData> m_settings;
    // Null until setup() has looked the controls up.
    QLineEdit *m_marginsLeftField = nullptr;
    QLineEdit *m_marginsRightField = nullptr;
    QRadioButton *m_inches = nullptr;
    QRadioButton *m_centimetres = nullptr;
};
