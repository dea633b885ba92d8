#pragma once

#include "controllers/HXInternProtocol.h"
#include "controllers/HXSheetController.h"
#include "platform/HXNotificationCenter.h"

#include <memory>
#include <vector>

class QStackedWidget;

/// A step-by-step sheet: a stack of steps, one shown at a time, with Previous, Next (Finish on the
/// last step) and Cancel. Each Next adds the step the current one names, made from its settings; the
/// opener's did-end reads the last step's `internOperation()` and `internSettings()`.
///
/// Steps announce themselves through two notifications, with the step as object:
/// "HXAssistantInternStateChangedNotification" (its state changed: the buttons are maintained again) and
/// "HXAssistantWantNextInternNotification" (it wants to go on: Next, when it is the current step).
class HXAssistantController : public HXSheetController
{
    Q_OBJECT

public:
    static const QString InternStateChangedNotification;
    static const QString WantNextInternNotification;

    HXAssistantController();
    ~HXAssistantController() override;

    QString nibName() const override { return QStringLiteral("HXAssistant"); }

    /// Starts a run: a non-empty `title` becomes the window title; every step of an earlier run is
    /// removed and the first step, of class `internClass` made from `settings`, added.
    HXSheetController *beginSheetWithTitle(const QString &title, const QString &internClass,
        const QVariantMap &settings, QWidget *window, QObject *delegate, DidEnd didEnd,
        const QVariant &contextInfo = QVariant());

    void addInternWithClass(const QString &internClass, const QVariantMap &settings);
    void removeCurrentIntern();
    void removeAllInterns();

    /// The step shown, or none.
    HXInternProtocol *intern() const;
    int internCount() const { return static_cast<int>(m_interns.size()); }
    QString internOperation() const;
    QVariant internSettings() const;

    QPushButton *previousButton() const { return m_previousButton; }
    QPushButton *nextButton() const { return okayButton; }

    bool maintainButtons() override;
    void okay() override;
    void previous();
    void nextNotification(const HXNotification &notification);

protected:
    void setup() override;

private:
    void showPromptOf(HXInternProtocol *step);
    void focusStep(HXInternProtocol *step);

    QPushButton *m_previousButton = nullptr;
    QStackedWidget *m_internTabView = nullptr;
    QObject *m_internDelegate = nullptr;
    std::vector<std::unique_ptr<HXInternProtocol>> m_interns;
};
