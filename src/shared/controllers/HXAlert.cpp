#include "HXAlert.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSet>

#include <algorithm>

namespace {
const char *const returnCodeProperty = "HXAlertReturnCode";

QMessageBox::Icon iconForStyle(HXAlert::Style style)
{
    switch (style) {
    case HXAlert::Critical:
        return QMessageBox::Critical;
    case HXAlert::Warning:
        return QMessageBox::Warning;
    case HXAlert::Informational:
        break;
    }
    return QMessageBox::Information;
}

// Button titles are shown as given: an "&" in them (say, from a server's reply) is no mnemonic.
QString literal(QString title)
{
    return title.replace(QLatin1Char('&'), QLatin1String("&&"));
}
} // namespace

QMessageBox *HXAlert::make(QWidget *window, Style style, const QString &title, const QString &message,
    const QString &defaultButton, const QString &alternateButton, const QString &otherButton)
{
    QWidget *parent = window ? window->window() : nullptr;
    auto *box = new QMessageBox(parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setIcon(iconForStyle(style));
    // A title bar shows one line: line breaks and tabs of a many-line title become single spaces.
    box->setWindowTitle(title.simplified());
    box->setAccessibleName(title);
    // QMessageBox::setTextFormat does not reach the informative label: set both, so that a file name
    // such as "<b>x</b>" shows as typed.
    box->setTextFormat(Qt::PlainText);
    box->setText(title);
    box->setInformativeText(message);
    auto *informative = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel"));
    if (informative)
        informative->setTextFormat(Qt::PlainText);
    // The box takes the width of its short title and wraps the message into a narrow column: the box
    // is at least about fifty characters wide, and the message's column as wide as its longest line, up
    // to about seventy characters, so that a short message stays on one line and a long one wraps at a
    // readable width.
    auto *grid = qobject_cast<QGridLayout *>(box->layout());
    if (grid) {
        const int floor = box->fontMetrics().averageCharWidth() * 52;
        grid->addItem(new QSpacerItem(floor, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
            grid->columnCount());
    }
    if (grid && informative && grid->indexOf(informative) >= 0) {
        int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
        grid->getItemPosition(grid->indexOf(informative), &row, &column, &rowSpan, &columnSpan);
        const QFontMetrics metrics = informative->fontMetrics();
        int longest = 0;
        for (const QString &line : message.split(QLatin1Char('\n')))
            longest = qMax(longest, metrics.horizontalAdvance(line));
        const QMargins margins = informative->contentsMargins();
        const int floor = qMin(longest + margins.left() + margins.right() + 2 * informative->margin() + 1,
            metrics.averageCharWidth() * 72);
        grid->addItem(new QSpacerItem(floor, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), column,
            1, columnSpan);
    }

    const QString okTitle = defaultButton.isEmpty() ? QCoreApplication::translate("Shared", "OK") : defaultButton;
    QPushButton *defaultPush = box->addButton(literal(okTitle), QMessageBox::AcceptRole);
    defaultPush->setProperty(returnCodeProperty, int(DefaultReturn));
    box->setDefaultButton(defaultPush);
    if (!alternateButton.isEmpty()) {
        QPushButton *alternate = box->addButton(literal(alternateButton), QMessageBox::RejectRole);
        alternate->setProperty(returnCodeProperty, int(AlternateReturn));
        box->setEscapeButton(alternate);
    }
    if (!otherButton.isEmpty()) {
        QPushButton *other = box->addButton(literal(otherButton), QMessageBox::ActionRole);
        other->setProperty(returnCodeProperty, int(OtherReturn));
    }
    // The buttons are made in the order of their return codes and laid out in the desktop's order: they
    // are put in the layout's order among their siblings, so that a screen reader meets them as they
    // stand on the screen.
    if (auto *buttonBox = box->findChild<QDialogButtonBox *>()) {
        if (QLayout *row = buttonBox->layout())
            for (int i = 0; i < row->count(); ++i)
                if (QWidget *button = row->itemAt(i)->widget())
                    button->raise();
    }
    box->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    return box;
}

void HXAlert::giveMnemonics(QMessageBox *box)
{
    QList<QAbstractButton *> buttons = box->buttons();
    if (auto *buttonBox = box->findChild<QDialogButtonBox *>()) {
        // Left to right, so that the first button on the screen gets the first choice of letter.
        std::sort(buttons.begin(), buttons.end(), [buttonBox](QAbstractButton *a, QAbstractButton *b) {
            return buttonBox->children().indexOf(a) < buttonBox->children().indexOf(b);
        });
    }
    // The letter after a lone "&" is a title's mnemonic; "&&" shows one ampersand.
    const auto mnemonicOf = [](const QString &title) {
        for (qsizetype i = 0; i + 1 < title.size(); ++i) {
            if (title.at(i) != QLatin1Char('&'))
                continue;
            if (title.at(i + 1) != QLatin1Char('&'))
                return title.at(i + 1).toLower();
            ++i;
        }
        return QChar();
    };
    QSet<QChar> taken;
    for (QAbstractButton *button : std::as_const(buttons))
        if (const QChar letter = mnemonicOf(button->text()); !letter.isNull())
            taken.insert(letter);
    for (QAbstractButton *button : std::as_const(buttons)) {
        const QString title = button->text();
        if (!mnemonicOf(title).isNull())
            continue;
        qsizetype chosen = -1;
        for (const bool wordStartsOnly : { true, false }) {
            for (qsizetype i = 0; i < title.size() && chosen < 0; ++i) {
                if (title.at(i) == QLatin1Char('&')) {
                    ++i;
                    continue;
                }
                const bool wordStart = i == 0 || title.at(i - 1).isSpace();
                if (title.at(i).isLetter() && (wordStart || !wordStartsOnly) && !taken.contains(title.at(i).toLower()))
                    chosen = i;
            }
        }
        if (chosen < 0)
            continue;
        taken.insert(title.at(chosen).toLower());
        button->setText(QString(title).insert(chosen, QLatin1Char('&')));
    }
}

int HXAlert::returnCode(QMessageBox *box)
{
    QAbstractButton *clicked = box ? box->clickedButton() : nullptr;
    if (!clicked)
        return box && box->escapeButton() ? int(AlternateReturn) : int(DefaultReturn);
    return clicked->property(returnCodeProperty).toInt();
}

QMessageBox *HXAlert::beginSheet(QWidget *window, Style style, const QString &title, const QString &message,
    const QString &defaultButton, const QString &alternateButton, const QString &otherButton, DidEnd didEnd,
    QObject *context)
{
    QMessageBox *box = make(window, style, title, message, defaultButton, alternateButton, otherButton);
    QPointer<QObject> guard(context);
    const bool guarded = context != nullptr;
    QObject::connect(box, &QMessageBox::finished, box, [box, guard, guarded, didEnd = std::move(didEnd)](int) {
        const int code = returnCode(box);
        if (didEnd && (!guarded || guard))
            didEnd(code);
    });
    // open() forces window modality; an alert without a window must block the whole application.
    if (box->parentWidget())
        box->open();
    else
        box->show();
    return box;
}

int HXAlert::runModal(Style style, const QString &title, const QString &message, const QString &defaultButton,
    const QString &alternateButton, const QString &otherButton)
{
    QMessageBox *box = make(nullptr, style, title, message, defaultButton, alternateButton, otherButton);
    box->setAttribute(Qt::WA_DeleteOnClose, false);
    box->exec();
    const int code = returnCode(box);
    delete box;
    return code;
}
