#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <QtPlugin>

#include <QWidget>

/// One preference-pane bundle: a folder of Contents/PreferencePanes with its own Contents/Info.plist,
/// its plugin (Contents/<CFBundleExecutable>) and its resources (Contents/Resources).
struct HXPreferencePaneBundle
{
    QString path; ///< the bundle folder
    QString identifier; ///< CFBundleIdentifier
    QVariantMap infoDictionary;

    QString contentsPath() const { return path + QStringLiteral("/Contents"); }
    QString resourcesPath() const { return path + QStringLiteral("/Contents/Resources"); }
    /// The plugin file named by CFBundleExecutable; empty when none is named.
    QString executablePath() const;
    /// The entry of the bundle's "InfoPlist" localisation table (Resources/InfoPlist.plist), else
    /// of the information dictionary; empty when neither has a text for it. A table entry that
    /// answers the key itself counts as missing.
    QString localizedInfoString(const QString &key) const;
    /// Reads the bundle at `path`; false when it has no Info.plist or no identifier.
    static bool read(const QString &path, HXPreferencePaneBundle *bundle, QString *error = nullptr);
};

/// Base of a preference pane, hosted by the preferences window. A pane is made for its bundle the
/// first time it is selected and kept for the run.
class HXPreferencePane : public QObject
{
    Q_OBJECT

public:
    /// The answers of `shouldUnselect`.
    enum UnselectReply { UnselectCancel = 0, UnselectNow = 1, UnselectLater = 2 };
    static inline const QString DoUnselectNotification = QStringLiteral("NSPreferencePaneDoUnselectNotification");
    static inline const QString CancelUnselectNotification
        = QStringLiteral("NSPreferencePaneCancelUnselectNotification");

    explicit HXPreferencePane(const HXPreferencePaneBundle &bundle, QObject *parent = nullptr);
    ~HXPreferencePane() override;

    const HXPreferencePaneBundle &bundle() const { return m_bundle; }

    /// Makes the main view once (`makeMainView`), then runs `mainViewDidLoad`; none means the pane
    /// could not be loaded.
    virtual QWidget *loadMainView();
    QWidget *mainView() const { return m_mainView; }
    virtual void mainViewDidLoad() { }

    virtual void willSelect() { }
    virtual void didSelect() { }
    virtual UnselectReply shouldUnselect() { return UnselectNow; }
    virtual void willUnselect() { }
    virtual void didUnselect() { }
    /// The control that takes the keyboard focus when the pane is shown; none for the view itself.
    virtual QWidget *initialKeyView() const { return m_initialKeyView; }
    void setInitialKeyView(QWidget *view) { m_initialKeyView = view; }

    /// The final answer of a pane that answered UnselectLater: yes posts the do-unselect
    /// notification, no the cancel-unselect one.
    void replyToShouldUnselect(bool shouldUnselect);

protected:
    /// Builds the main view; none when it cannot be built.
    virtual QWidget *makeMainView() = 0;

private:
    HXPreferencePaneBundle m_bundle;
    QPointer<QWidget> m_mainView;
    QPointer<QWidget> m_initialKeyView;
};

/// What a pane plugin exports: it makes the pane object of its principal class.
class HXPreferencePaneFactory
{
public:
    virtual ~HXPreferencePaneFactory() = default;
    /// A new pane of the class `principalClass` (NSPrincipalClass of the bundle) for `bundle`; none
    /// when the plugin has no such class or the pane refuses to be made.
    virtual HXPreferencePane *makePane(const QString &principalClass, const HXPreferencePaneBundle &bundle) = 0;
};

#define HXPreferencePaneFactory_iid "com.quarl.HXPreferencePaneFactory/1.0"
Q_DECLARE_INTERFACE(HXPreferencePaneFactory, HXPreferencePaneFactory_iid)
