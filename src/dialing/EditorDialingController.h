#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include "controllers/HXSheetController.h"

class DialRunner;
class QLabel;
class QPushButton;
class QWidget;
class SerialPort;

/// Dials one number without showing anything: by modem (one command, then the dialing delay) or as
/// touch-tones through the speaker.
class EditorDialingController
{
public:
    static void dialPhoneNumber(
        const QString &dialString, const QString &modemPath, bool useSpeakerDialing, QWidget *window = nullptr);
    /// Plays the digits of `text` as touch-tones.
    static void doSpeakerDialing(const QString &text);
    /// Opens the port, plays the digits through the speaker, closes the port; writes nothing.
    static void doDirectPhoneDialing(const QString &text, const QString &modemPath, QWidget *window = nullptr);

    /// Opens the modem for a dial; none after a refusal the user has been told of (a beep when a dial
    /// on it is already under way, an alert on `window` when it cannot be opened).
    static SerialPort *openForDialing(const QString &modemPath, QWidget *window);
    /// Cancel's hang-up: the end-of-call string and a CR (nothing when the string is empty). A dial
    /// leaves the modem off the hook in command mode; a write the device refuses is let be, as the
    /// port is closed next anyway.
    static void writeEndOfCall(SerialPort *port);
    /// The alert of a modem that could not be opened or stopped taking the command.
    static void reportModemFailure(QWidget *window, const QString &title, const QString &modemPath, const QString &reason);
};

/// The now-dialing sheet: shows the dial string while it is dialled, then closes itself.
class NumberBeingDialedController : public HXSheetController
{
    Q_OBJECT

public:
    NumberBeingDialedController();
    ~NumberBeingDialedController() override;
    QString nibName() const override { return QStringLiteral("NumberBeingDialedSheet"); }

    void dialPhoneShowingNumber(
        const QString &dialString, QWidget *window, const QString &modemPath, bool useSpeakerDialing);
    /// Cancel: hangs the modem up (the end-of-call string), then closes the port and the sheet.
    void cancel() override;
    /// Return does not end a dial under way.
    void okay() override { }
    void dialExtensionsDidEnd(HXSheetController *sheet, int returnCode) { }

    QLabel *nowDialingField() const { return m_nowDialingField; }
    bool isDialing() const;

protected:
    void setup() override;

private:
    /// Closes the port, which hangs up a modem that follows DTR, and the sheet.
    void endDial();

    QString m_modemPath;
    bool m_useSpeakerDialing = false;
    SerialPort *m_port = nullptr;
    DialRunner *m_runner = nullptr;
    QLabel *m_nowDialingField = nullptr;
};

/// The extension sheet: dials a number, then each extension at a click of Dial Next.
class DialExtensionsSheetController : public HXSheetController
{
    Q_OBJECT

public:
    DialExtensionsSheetController();
    ~DialExtensionsSheetController() override;
    QString nibName() const override { return QStringLiteral("DialExtensionsSheet"); }

    void dialExtensions(const QStringList &parts, QWidget *window, const QString &modemPath, bool useSpeakerDialing);
    /// Dials the next part (also Dial Next); after the last, the sheet closes.
    void dialNextNumber();
    /// Cancel: hangs the modem up (the end-of-call string), then closes the port and the sheet.
    void cancel() override;
    void okay() override { }
    void hit() override { }
    void dialExtensionsDidEnd(HXSheetController *sheet, int returnCode) { }

    QLabel *nowDialingField() const { return m_nowDialingField; }
    QLabel *nextNumberField() const { return m_nextNumberField; }
    QPushButton *dialNextButton() const { return m_dialNextButton; }
    int currentNumberIndex() const { return m_currentNumberIndex; }
    bool isDialing() const;

protected:
    void setup() override;

private:
    void partDialled(bool ok, const QString &error, bool last);
    /// Closes the port, which hangs up a modem that follows DTR, and the sheet.
    void endDial();

    int m_numberCount = 0;
    int m_currentNumberIndex = -1;
    QString m_modemPath;
    QStringList m_numberArray;
    bool m_useSpeakerDialing = false;
    SerialPort *m_port = nullptr;
    DialRunner *m_runner = nullptr;
    QPointer<QWidget> m_window;
    QLabel *m_nowDialingField = nullptr;
    QLabel *m_nextNumberField = nullptr;
    QPushButton *m_dialNextButton = nullptr;
};
