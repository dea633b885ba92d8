// Shows one of the kit's controls in a window of its own and prints what happens to it, one line per
// event, so that a person or a script driving it under X can read the result.
//   kit-harness time | date | chooser | chooser-unnamed

#include "controllers/HXAssistantController.h"
#include "controllers/HXChooserIntern.h"
#include "views/HXDateControl.h"
#include "views/HXStepper.h"
#include "views/VQTimeControl.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>

#include <cstdio>

namespace {

// Flushes after each line, because stdout is buffered in blocks when it goes to a pipe and a
// driving script would otherwise wait for lines already written.
void say(const QString &line)
{
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

// Sets the time or date control beside a stepper and a plain line edit, and turns its signals, its
// delegate call and the application's focus changes into printed lines. It is both the control's
// parent widget and its delegate.
class TimeHarness : public QWidget, public VQTimeControlDelegate
{
public:
    explicit TimeHarness(bool dateMode)
        : m_dateMode(dateMode)
    {
        setWindowTitle(dateMode ? QStringLiteral("Kit Harness Date") : QStringLiteral("Kit Harness Time"));
        auto *layout = new QHBoxLayout(this);
        // Either control is held as a VQTimeControl, so the wiring below is the same for both
        // modes and report() alone has to tell them apart.
        m_control = dateMode ? new HXDateControl(this) : new VQTimeControl(this);
        m_control->setAccessibleName(dateMode ? QStringLiteral("Date") : QStringLiteral("Time"));
        m_control->setFixedSize(m_control->sizeHint());
        auto *stepper = new HXStepper(this);
        // A place for the focus to go after the control; its arrival there prints "edit after".
        m_after = new QLineEdit(this);
        m_after->setAccessibleName(QStringLiteral("After"));
        layout->addWidget(m_control);
        layout->addWidget(stepper);
        layout->addWidget(m_after);
        m_control->setStepper(stepper);
        m_control->setDelegate(this);
        // Time mode takes today's date, but report() prints just the time, so the output doesn't
        // depend on the day it is run.
        const QDateTime start = dateMode ? QDateTime(QDate(2025, 4, 30), QTime(12, 0))
                                         : QDateTime(QDate::currentDate(), QTime(12, 34, 56));
        m_control->setDate(start);
        QObject::connect(m_control, &VQTimeControl::changed, this, [this] { report(); });
        // A negative cell number is passed over without a line.
        QObject::connect(m_control, &VQTimeControl::editingChanged, this, [](int cell) {
            if (cell >= 0)
                say(QStringLiteral("edit %1").arg(cell));
        });
        QObject::connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
            if (now == m_after)
                say(QStringLiteral("edit after"));
        });
        report();
    }

    void start() { m_control->editCell(0); }

    void controlTextDidEndEditing(const HXNotification &) override { say(QStringLiteral("ended")); }

private:
    // Value and cell texts are compared separately with what was last printed, so repeated signals
    // add no lines, and a change in the cells that leaves the value alone prints a cells line by
    // itself. Both remembered strings start empty, so the constructor's call prints the starting
    // state, "value 12:34:56" in time mode.
    void report()
    {
        const QDateTime value = m_control->date();
        const QString text = m_dateMode ? value.date().toString(QStringLiteral("yyyy-MM-dd"))
                                        : value.time().toString(QStringLiteral("HH:mm:ss"));
        if (text != m_lastValue) {
            m_lastValue = text;
            say(QStringLiteral("value ") + text);
        }
        const QString cells = QStringLiteral("cells %1 %2 %3")
                                  .arg(m_control->cellText(0), m_control->cellText(1), m_control->cellText(2));
        if (cells != m_lastCells) {
            m_lastCells = cells;
            say(cells);
        }
    }

    bool m_dateMode;
    VQTimeControl *m_control;
    QLineEdit *m_after;
    QString m_lastValue, m_lastCells;
};

// An assistant that prints its button titles, their enabled states and the prompt whenever
// maintainButtons() finds them different from the last line.
class HarnessAssistant : public HXAssistantController
{
public:
    bool maintainButtons() override
    {
        // The base class goes first, so the line describes the buttons after they were updated.
        // Its result is passed on unchanged.
        const bool enabled = HXAssistantController::maintainButtons();
        if (!nextButton() || !previousButton())
            return enabled;
        auto state = [](const QWidget *w) { return w->isEnabled() ? QStringLiteral("enabled") : QStringLiteral("disabled"); };
        const QString line = QStringLiteral("buttons %1 %2 previous %3 prompt %4")
                                 .arg(nextButton()->text(), state(nextButton()), state(previousButton()), prompt());
        if (line != m_last) {
            m_last = line;
            say(line);
        }
        return enabled;
    }

private:
    QString m_last;
};

// Builds the settings from the inside out: Plum and Pear go into fruit, sizes goes into Pear's
// line, and fruit goes into the outer settings last. The maps are values, so a line added to an
// inner map after it was handed on would not show up in the outer one.
QVariantMap fruitSettings(bool named)
{
    QVariantMap settings = HXChooserIntern::settingsWithName(named ? QStringLiteral("Pick a fruit") : QString());
    QVariantMap fruit = HXChooserIntern::settingsWithName(QString());
    QVariantMap plumBase;
    plumBase.insert(QStringLiteral("Colour"), QStringLiteral("purple"));
    HXChooserIntern::addLineToSettings(fruit, plumBase, QStringLiteral("Plum"), QStringLiteral("plum"), QString(),
        QStringLiteral("A purple fruit"));
    QVariantMap sizes = HXChooserIntern::settingsWithName(QString());
    sizes.remove(QStringLiteral("IsGroup"));
    HXChooserIntern::addLineToSettings(sizes, {}, QStringLiteral("Small"), QStringLiteral("small"), QString(), QString());
    HXChooserIntern::addLineToSettings(sizes, {}, QStringLiteral("Large"), QStringLiteral("large"), QString(), QString());
    HXChooserIntern::addLineToSettings(fruit, sizes, QStringLiteral("Pear"), QStringLiteral("pear"),
        QStringLiteral("HXChooserIntern"), QString());
    HXChooserIntern::addLineToSettings(settings, fruit, QStringLiteral("Fruit"), QVariant(), QString(), QString());
    return settings;
}

// Opens the chooser sheet and prints its outcome. After run 1 it opens once more as run 2 with the
// same settings, which shows whether the assistant starts afresh; run 2 starts no other.
void beginChooser(QWidget *window, const QVariantMap &settings, int run)
{
    auto *assistant = HXSheetController::controller<HarnessAssistant>();
    assistant->beginSheetWithTitle(QStringLiteral("Kit Harness Assistant"), QStringLiteral("HXChooserIntern"),
        settings, window, nullptr,
        [window, settings, run](HXSheetController *sheet, int code, const QVariant &) {
            auto *ended = static_cast<HXAssistantController *>(sheet);
            const QJsonDocument json(QJsonObject::fromVariantMap(ended->internSettings().toMap()));
            // The operation and the JSON are filled in by one arg() call, so a percent sign with a
            // digit in the operation is not taken for a place to put the JSON.
            say(QStringLiteral("didend %1 %2 %3")
                    .arg(code)
                    .arg(ended->internOperation(), QString::fromUtf8(json.toJson(QJsonDocument::Compact))));
            // Put off to the event loop, so the new sheet begins after this end handler has
            // returned.
            if (run == 1)
                QTimer::singleShot(0, window, [window, settings] { beginChooser(window, settings, 2); });
        });
    if (auto *chooser = dynamic_cast<HXChooserIntern *>(assistant->intern()))
        chooser->listOutlineView()->setFocus();
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("time");
    if (mode == QLatin1String("time") || mode == QLatin1String("date")) {
        auto *harness = new TimeHarness(mode == QLatin1String("date"));
        harness->show();
        harness->activateWindow();
        // Runs once the event loop has started, after the window was shown and asked to be active,
        // so that editing begins in a live window.
        QTimer::singleShot(0, harness, [harness] { harness->start(); });
        return app.exec();
    }
    if (mode == QLatin1String("chooser") || mode == QLatin1String("chooser-unnamed")) {
        auto *window = new QLabel(QStringLiteral("Kit Harness"));
        window->setWindowTitle(QStringLiteral("Kit Harness"));
        window->resize(560, 460);
        window->show();
        const QVariantMap settings = fruitSettings(mode == QLatin1String("chooser"));
        QTimer::singleShot(0, window, [window, settings] { beginChooser(window, settings, 1); });
        return app.exec();
    }
    // An unknown mode prints the usage to stderr, leaving stdout to the event lines, and exits
    // with 2. No argument at all means time mode.
    std::fputs("usage: kit-harness time | date | chooser | chooser-unnamed\n", stderr);
    return 2;
}
