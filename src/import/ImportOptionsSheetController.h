#pragma once

#include "ImportWindow.h"
#include "controllers/HXSheetController.h"

#include <QPointer>

#include <functional>

class QLabel;
class QRadioButton;

/// Base of the importers' options dialogs: the three destinations (a new datafile, appended to the
/// front datafile, merged into it) and the front datafile's name. The dialog is a window of its own,
/// application-modal, not attached to a datafile window.
class ImportOptionsSheetController : public HXSheetController
{
    Q_OBJECT

public:
    bool createNewIsOn() const;
    bool appendToCurrentIsOn() const;
    bool mergeIntoCurrentIsOn() const;

    /// The front datafile as the dialog opened; none when append and merge were not offered.
    ImportWindow *frontDatafile() const { return m_front; }
    QObject *sender() const { return m_sender; }

    QRadioButton *createNewButton() const { return m_createNew; }
    QRadioButton *appendToCurrentButton() const { return m_appendToCurrent; }
    QRadioButton *mergeIntoCurrentButton() const { return m_mergeIntoCurrent; }
    QLabel *currentDatafileNameField() const { return m_currentDatafileName; }

protected:
    void setup() override;
    /// Opens the dialog with "create new" on; append and merge only when the front datafile may take
    /// records and `fits` says it suits the source (judged now, not again at the end).
    void beginImportDialog(QObject *sender, const std::function<bool(ImportWindow *)> &fits, DidEnd didEnd);

    QPointer<QObject> m_sender;

private:
    QPointer<ImportWindow> m_front;
    QRadioButton *m_createNew = nullptr;
    QRadioButton *m_appendToCurrent = nullptr;
    QRadioButton *m_mergeIntoCurrent = nullptr;
    QLabel *m_currentDatafileName = nullptr;
};
