/*
 * Looks up the option controls of the tab-delimited export and answers questions about their
 * states. setup() fills the pointers that the queries read; while a pointer is null its query
 * answers false instead of crashing, so the queries may be called at any time. lineEnd() builds on
 * two of them to give the characters that end a line.
 */
#include "ExportAsTabDelimitedSheetController.h"

#include "platform/HXWorkspace.h"

#include <QCheckBox>
#include <QRadioButton>

void ExportAsTabDelimitedSheetController::setup()
{
    m_linefeed = outlet<QRadioButton>("linefeed");
    m_carriageReturn = outlet<QRadioButton>("carriageReturn");
    m_crlf = outlet<QRadioButton>("crlf");
    m_utf16Radio = outlet<QRadioButton>("utf16Radio");
    m_utf8Radio = outlet<QRadioButton>("utf8Radio");
    m_includingFieldNames = outlet<QCheckBox>("includingFieldNames");
    m_fieldContentOnly = outlet<QCheckBox>("fieldContentOnly");
}

bool ExportAsTabDelimitedSheetController::linefeedIsOn() const
{
    return m_linefeed && m_linefeed->isChecked();
}

bool ExportAsTabDelimitedSheetController::carriageReturnIsOn() const
{
    return m_carriageReturn && m_carriageReturn->isChecked();
}

bool ExportAsTabDelimitedSheetController::crlfIsOn() const
{
    return m_crlf && m_crlf->isChecked();
}

bool ExportAsTabDelimitedSheetController::utf16() const
{
    return m_utf16Radio && m_utf16Radio->isChecked();
}

bool ExportAsTabDelimitedSheetController::includingFieldNamesIsOn() const
{
    return m_includingFieldNames && m_includingFieldNames->isChecked();
}

bool ExportAsTabDelimitedSheetController::fieldContentOnlyIsOn() const
{
    return m_fieldContentOnly && m_fieldContentOnly->isChecked();
}

// The buttons are asked in order and CRLF is what remains, so the result is a usable line end even
// with no button checked or before setup(). With only carriageReturn checked, the first test fails
// and the second gives "\r".
QString ExportAsTabDelimitedSheetController::lineEnd() const
{
    if (linefeedIsOn())
        return QStringLiteral("\n");
    if (carriageReturnIsOn())
        return QStringLiteral("\r");
    return QStringLiteral("\r\n");
}

void ExportAsTabDelimitedSheetController::help()
{
    HXWorkspace::openHelpPage(QStringLiteral("FileExportTab.html"));
}
