// The Import menu's mail commands: each hands its mail-client code to the mail importer.

#include "MainController.h"
#include "import/ImportEmailSheetController.h"
#include "import/formats/MailMessage.h"

void MainController::registerMailImportActions()
{
    // Makes the handler for one mail client. The client is captured by value, because the handler
    // runs after this parameter has gone.
    const auto mailbox = [this](int client) {
        return [this, client](QAction *) {
            HXSheetController::controller<ImportEmailSheetController>()->importEmailFile(client, this);
        };
    };
    addActionHandler(QStringLiteral("importOldAppleMail:"), mailbox(MailMessage::OldAppleMail));
    // This client's mail goes through importEmailFolder rather than importEmailFile, so the
    // mailbox helper does not fit and the handler is written out.
    addActionHandler(QStringLiteral("importNewAppleMail:"), [this](QAction *) {
        HXSheetController::controller<ImportEmailSheetController>()->importEmailFolder(MailMessage::NewAppleMail, this);
    });
    addActionHandler(QStringLiteral("importEntourageMail:"), mailbox(MailMessage::Entourage));
    addActionHandler(QStringLiteral("importEudoraMail:"), mailbox(MailMessage::Eudora));
    addActionHandler(QStringLiteral("importMailsmithMail:"), mailbox(MailMessage::Mailsmith));
    addActionHandler(QStringLiteral("importMozillaMail:"), mailbox(MailMessage::Mozilla));
    addActionHandler(QStringLiteral("importNetscapeMail:"), mailbox(MailMessage::Netscape));
    addActionHandler(QStringLiteral("importPowerMail:"), mailbox(MailMessage::PowerMail));
}
