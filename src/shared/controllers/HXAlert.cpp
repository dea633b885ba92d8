#include "HXAlert.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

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
    box->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    return box;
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
