// Panes that report every hook through the notification center ("TestPaneHook", user info
// "pane" and "hook"), so that a test reads the order in which the window calls them.
#include "controllers/HXPreferencePane.h"
#include "platform/HXNotificationCenter.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

namespace {
// A pane whose hooks only report themselves, with an answer to shouldUnselect that can be set from
// outside. Its view carries a button that gives a postponed answer.
class TestPane : public HXPreferencePane
{
public:
    TestPane(const HXPreferencePaneBundle &bundle, int height)
        : HXPreferencePane(bundle)
        , m_height(height)
    {
    }

    void note(const char *hook)
    {
        HXNotificationCenter::defaultCenter().post(QStringLiteral("TestPaneHook"), this,
            { { QStringLiteral("pane"), bundle().identifier }, { QStringLiteral("hook"), QString::fromLatin1(hook) } });
    }

    void willSelect() override { note("willSelect"); }
    void didSelect() override { note("didSelect"); }
    // Reports before it answers, so the notification precedes whatever the window does with the
    // reply. With UnselectLater the decision stays open until the button calls
    // replyToShouldUnselect.
    UnselectReply shouldUnselect() override
    {
        note("shouldUnselect");
        return m_reply;
    }
    void willUnselect() override { note("willUnselect"); }
    void didUnselect() override { note("didUnselect"); }

protected:
    QWidget *makeMainView() override
    {
        auto *view = new QWidget;
        // The view is named after the bundle, so the views of several panes can be told apart by
        // object name.
        view->setObjectName(bundle().identifier);
        auto *layout = new QVBoxLayout(view);
        auto *field = new QLabel(bundle().identifier, view);
        layout->addWidget(field);
        auto *reply = new QPushButton(QStringLiteral("Reply"), view);
        reply->setObjectName(QStringLiteral("replyButton"));
        QObject::connect(reply, &QPushButton::clicked, this, [this] {
            // Set before replying, so that a shouldUnselect arriving during or after the reply is
            // answered at once and not postponed again.
            m_reply = UnselectNow;
            replyToShouldUnselect(true);
        });
        layout->addWidget(reply);
        view->setMinimumHeight(m_height);
        view->setFixedHeight(m_height);
        // The reply button is the pane's only control that takes keyboard input.
        setInitialKeyView(reply);
        return view;
    }

public:
    UnselectReply m_reply = UnselectNow;
    int m_height;
};

// Reports hooks like its base but supplies no main view, which gives the window a pane that cannot
// be loaded.
class FailingPane : public TestPane
{
public:
    using TestPane::TestPane;

protected:
    QWidget *makeMainView() override { return nullptr; }
};

class TestPaneFactory : public QObject, public HXPreferencePaneFactory
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID HXPreferencePaneFactory_iid)
    Q_INTERFACES(HXPreferencePaneFactory)

public:
    // Gives the caller a new pane chosen by class name, or null for an unknown name.
    HXPreferencePane *makePane(const QString &principalClass, const HXPreferencePaneBundle &bundle) override
    {
        // A bundle without the key gets 200; a value that is no number becomes 0.
        const int height = bundle.infoDictionary.value(QStringLiteral("TestPaneHeight"), 200).toInt();
        if (principalClass == QLatin1String("PlainPane"))
            return new TestPane(bundle, height);
        if (principalClass == QLatin1String("DeferringPane")) {
            auto *pane = new TestPane(bundle, height);
            // The constructor takes no reply, so it is replaced here, before the caller sees the
            // pane.
            pane->m_reply = HXPreferencePane::UnselectLater;
            return pane;
        }
        if (principalClass == QLatin1String("CancellingPane")) {
            auto *pane = new TestPane(bundle, height);
            pane->m_reply = HXPreferencePane::UnselectCancel;
            return pane;
        }
        if (principalClass == QLatin1String("FailingPane"))
            return new FailingPane(bundle, height);
        return nullptr;
    }
};
} // namespace

#include "TestPanes.moc"
