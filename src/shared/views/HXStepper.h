#pragma once

#include <QWidget>

class QToolButton;

/// Up and down arrow buttons that step an integer value between a minimum and a maximum, without a
/// text field of their own. Each step runs `action`; at a limit the value wraps round when `valueWraps`
/// is set and stays put otherwise.
class HXStepper : public QWidget
{
    Q_OBJECT

public:
    explicit HXStepper(QWidget *parent = nullptr);

    double minValue() const { return m_minValue; }
    void setMinValue(double value);
    double maxValue() const { return m_maxValue; }
    void setMaxValue(double value);
    double doubleValue() const { return m_value; }
    int intValue() const { return static_cast<int>(m_value); }
    /// Sets the value, kept within the limits; runs no action.
    void setDoubleValue(double value);
    void setIntValue(int value) { setDoubleValue(value); }
    double increment() const { return m_increment; }
    void setIncrement(double increment) { m_increment = increment; }
    bool valueWraps() const { return m_valueWraps; }
    void setValueWraps(bool wraps) { m_valueWraps = wraps; }

    /// One step up (+1) or down (-1), then the action.
    void step(int direction);

    QSize sizeHint() const override;

signals:
    void action(HXStepper *sender);

private:
    QToolButton *m_up = nullptr;
    QToolButton *m_down = nullptr;
    double m_minValue = 0;
    double m_maxValue = 59;
    double m_value = 0;
    double m_increment = 1;
    bool m_valueWraps = true;
};
