#pragma once

#include "controllers/HXSheetController.h"

class QCheckBox;
class QRadioButton;

/// The options of the tab-delimited export: the line end, the encoding, a line of field names and
/// whether the free-form text is left out. Its controls keep their states for the rest of the run.
class ExportAsTabDelimitedSheetController : public HXSheetController
{
    Q_OBJECT

public:
    ExportAsTabDelimitedSheetController() = default;
    QString nibName() const override { return QStringLiteral("ExportAsTabDelimitedSheet"); }

    bool linefeedIsOn() const;
    bool carriageReturnIsOn() const;
    bool crlfIsOn() const;
    bool utf16() const;
    bool includingFieldNamesIsOn() const;
    bool fieldContentOnlyIsOn() const;
    /// "\n", "\r" or "\r\n", as chosen.
    QString lineEnd() const;

    void help() override;

    QRadioButton *linefeed() const { return m_linefeed; }
    QRadioButton *carriageReturn() const { return m_carriageReturn; }
    QRadioButton *crlf() const { return m_crlf; }
    QRadioButton *utf16Radio() const { return m_utf16Radio; }
    QRadioButton *utf8Radio() const { return m_utf8Radio; }
    QCheckBox *includingFieldNames() const { return m_includingFieldNames; }
    QCheckBox *fieldContentOnly() const { return m_fieldContentOnly; }

protected:
    void setup() override;

private:
    QRadioButton *m_linefeed = nullptr;
    QRadioButton *m_carriageReturn = nullptr;
    QRadioButton *m_crlf = nullptr;
    QRadioButton *m_utf16Radio = nullptr;
    QRadioButton *m_utf8Radio = nullptr;
    QCheckBox *m_includingFieldNames = nullptr;
    QCheckBox *m_fieldContentOnly = nullptr;
};
