#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>

class QWidget;

/// One step of an assistant: it brings its own view, says whether the user may go on, which step
/// comes next and what it yields.
class HXInternProtocol
{
public:
    virtual ~HXInternProtocol() = default;

    virtual void setDelegate(QObject *delegate) = 0;
    virtual QObject *delegate() const = 0;
    /// What the step yields; none (invalid) when it has nothing yet.
    virtual QVariant settings() const = 0;
    virtual QString operation() const = 0;
    /// The registered name of the next step's class, or empty when this step is the last.
    virtual QString nextInternClass() const = 0;
    virtual bool canProceed() const = 0;
    virtual bool willFinish() const = 0;
    /// The step's view, owned by the step.
    virtual QWidget *containerView() const = 0;
    /// The step's prompt.
    virtual QString name() const = 0;
};

/// Step classes by name, so that a chosen line can name the class of the step that follows it.
namespace HXInternRegistry {

using Factory = std::function<std::unique_ptr<HXInternProtocol>(const QVariantMap &settings)>;

void registerClass(const QString &className, Factory factory);
bool contains(const QString &className);
/// A new step of the named class made from `settings`; none for an unknown name.
std::unique_ptr<HXInternProtocol> make(const QString &className, const QVariantMap &settings);

} // namespace HXInternRegistry
