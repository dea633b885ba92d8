/*
 * Stacks two arrow buttons that both lead to step(), which moves the value by the increment,
 * applies the limits and emits action. The setters adjust the value silently.
 */
#include "views/HXStepper.h"

#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

HXStepper::HXStepper(QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto makeButton = [this, layout](Qt::ArrowType arrow, const QString &name, int direction) {
        auto *button = new QToolButton(this);
        button->setArrowType(arrow);
        // Holding a button down repeats clicked, so each repeat is a full step with its own
        // action.
        button->setAutoRepeat(true);
        button->setFocusPolicy(Qt::NoFocus);
        button->setAccessibleName(name);
        button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
        connect(button, &QToolButton::clicked, this, [this, direction] { step(direction); });
        layout->addWidget(button);
        return button;
    };
    m_up = makeButton(Qt::UpArrow, tr("Step up"), 1);
    m_down = makeButton(Qt::DownArrow, tr("Step down"), -1);
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void HXStepper::setMinValue(double value)
{
    m_minValue = value;
    m_value = std::max(m_value, m_minValue);
}

void HXStepper::setMaxValue(double value)
{
    m_maxValue = value;
    m_value = std::min(m_value, m_maxValue);
}

void HXStepper::setDoubleValue(double value)
{
    // std::clamp needs ordered bounds; if the minimum exceeds the maximum, the result is the
    // minimum.
    m_value = std::clamp(value, m_minValue, std::max(m_minValue, m_maxValue));
}

void HXStepper::step(int direction)
{
    double next = m_value + direction * m_increment;
    // Wrapping lands on the opposite limit and drops the excess: with limits 0 to 59 and increment
    // 5, 57 up gives 62 and so 0, not 3.
    if (next > m_maxValue)
        next = m_valueWraps ? m_minValue : m_maxValue;
    else if (next < m_minValue)
        next = m_valueWraps ? m_maxValue : m_minValue;
    m_value = next;
    // Emitted even when the value stayed at a limit.
    emit action(this);
}

QSize HXStepper::sizeHint() const
{
    return QSize(19, 27);
}
