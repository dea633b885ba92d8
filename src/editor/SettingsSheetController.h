#pragma once

#include "controllers/HXSheetController.h"

#include <QFont>
#include <QFontDialog>
#include <QPointer>

class DatafileSettingsData;
class EditorWindowController;
class QButtonGroup;
class QCheckBox;
class QComboBox;

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTextEdit;

/// The datafile settings sheet: opening, saving, read-only and sharing, links, wrapping, new records,
/// the free-form text's name, the title and URL fields, the three fonts, the print options, the
/// address block and whether the datafile opens at start-up. OK writes the values into the live
/// settings object it was given and marks the settings changed; Cancel changes nothing (only the
/// "Use for New Datafiles" buttons write the user defaults at once).
class SettingsSheetController : public HXSheetController
{
    Q_OBJECT

public:
    enum { TextItemTag = 1000 };

    SettingsSheetController() = default;
    QString nibName() const override { return QStringLiteral("SettingsSheet"); }

    /// Keeps the settings and the path (empty for an untitled datafile), begins the sheet on `window`,
    /// and, when that window found its datafile locked by another copy, says on the sheet that
    /// changes will not be saved.
    void beginSheetWithSettings(DatafileSettingsData *settings, const QString &path, QWidget *window,
        EditorWindowController *delegate, DidEnd didEnd, const QVariant &contextInfo = QVariant());

    bool prepare() override;
    void okay() override;
    void help() override;
    /// The read-only warning box only while read-only is on, network sharing only while it is off.
    void hit() override;
    void fieldWrappingCheckHit();
    void addressModeRadioHit(bool fieldMode);
    void addressFreeformStartRadioHit();
    void addressFreeformEndRadioHit();
    /// Inserts the token of the field at `row` into the layout at its caret, in field mode.
    void addressFieldNamesHit(int row);

    // Fonts: the font dialog stands for the font panel.
    void selectTextFont();
    void selectFieldsFont();
    void selectFindBoxFont();
    /// The chosen font replaces the one of the current font display.
    void changeFont(const QFont &font);
    void applyTextFontToAllNew();
    void applyFieldsFontToAllNew();
    void applyFindBoxFontToAllNew();
    void updateTextFontStat();
    void updateFieldsFontStat();
    void updateFindBoxFontStat();
    /// One item per field (title the name, tag the position, data the identifier), then the
    /// free-form text item (tag 1000, "Text"), in both field menus.
    void addFieldsToPopups(const QVariantList &fields, const QString &textFieldName);

    DatafileSettingsData *settings() const { return m_settings; }
    void setSettings(DatafileSettingsData *settings) { m_settings = settings; }
    QString path() const { return m_path; }
    void setPath(const QString &path) { m_path = path; }
    /// With no font yet: the default font of that kind for new datafiles.
    QFont textFont() const;
    void setTextFont(const QFont &font) { m_textFont = font; }
    QFont fieldsFont() const;
    void setFieldsFont(const QFont &font) { m_fieldsFont = font; }
    QFont findBoxFont() const;
    void setFindBoxFont(const QFont &font) { m_findBoxFont = font; }
    /// The font dialog while one is open.
    QFontDialog *fontDialog() const { return m_fontDialog; }
    /// The height a font display takes for `font`: "Tg" plus 6, at most 70.
    static int fontStatHeight(const QFont &font);

protected:
    void setup() override;

private:
    enum class FontKind { None, Text, Fields, FindBox };
    void selectFont(FontKind kind);
    void updateFontStat(QLabel *stat, const QFont &font);
    void setLayoutViewFont();
    void applyFontToAllNew(const QFont &font, const QString &nameKey, const QString &sizeKey);
    static void selectTag(QButtonGroup *group, int tag, int fallbackTag);
    /// The selected tag; the stored value itself when it is one the selected cell stands for.
    static int selectedTag(QButtonGroup *group, int storedValue, int fallbackTag);
    static void selectRepresentedObject(QComboBox *popup, const QString &identifier);

    DatafileSettingsData *m_settings = nullptr;
    QString m_path;
    QFont m_textFont, m_fieldsFont, m_findBoxFont;
    FontKind m_currentFontStat = FontKind::None;
    QPointer<EditorWindowController> m_windowController;
    QPointer<QWidget> m_datafileWindow;
    QPointer<QFontDialog> m_fontDialog;
    // The stored layout could not be decoded, and the layout view has not been edited since: OK then
    // keeps the stored bytes.
    bool m_layoutUndecoded = false;
    bool m_layoutEdited = false;
    bool m_loadingLayout = false;

    QTabWidget *m_tabView = nullptr;
    QCheckBox *m_autoOpenCheck = nullptr;
    QCheckBox *m_saveChangesCheck = nullptr;
    QCheckBox *m_openToLastRecordCheck = nullptr;
    QCheckBox *m_customSortingCheck = nullptr;
    QCheckBox *m_readOnlyCheck = nullptr;
    QCheckBox *m_readOnlyWarningCheck = nullptr;
    QCheckBox *m_networkSharedCheck = nullptr;
    QCheckBox *m_hideMarginsDialogCheck = nullptr;
    QCheckBox *m_automaticallyEnableLinksCheck = nullptr;
    QCheckBox *m_pasteClipboardCheck = nullptr;
    QCheckBox *m_fieldWrappingCheck = nullptr;
    QCheckBox *m_liveFieldWrappingCheck = nullptr;
    QButtonGroup *m_fieldWrappingCriterionMatrix = nullptr;
    QButtonGroup *m_newRecordLocationMatrix = nullptr;
    QButtonGroup *m_openToRecordMatrix = nullptr;
    QLineEdit *m_textName = nullptr;
    QComboBox *m_titleFieldPopup = nullptr;
    QComboBox *m_urlFieldPopup = nullptr;
    QLabel *m_textFontStat = nullptr;
    QLabel *m_fieldsFontStat = nullptr;
    QLabel *m_findBoxFontStat = nullptr;
    QCheckBox *m_dontPrintEmptyFieldsCheck = nullptr;
    QCheckBox *m_printBoldFieldNamesCheck = nullptr;
    QCheckBox *m_printRecordNumbersCheck = nullptr;
    QRadioButton *m_addressModeFreeformRadio = nullptr;
    QRadioButton *m_addressModeFieldsRadio = nullptr;
    QButtonGroup *m_addressModeGroup = nullptr;
    QButtonGroup *m_addressStartMatrix = nullptr;
    QLineEdit *m_addressFreeformStartField = nullptr;
    QLineEdit *m_addressSpecialCharacterField = nullptr;
    QRadioButton *m_addressFreeformEndBlankRadio = nullptr;
    QRadioButton *m_addressFreeformEndLinesRadio = nullptr;
    QButtonGroup *m_addressEndGroup = nullptr;
    QLineEdit *m_addressFreeformEndLinesField = nullptr;
    QListWidget *m_addressFieldNameList = nullptr;
    QTextEdit *m_addressBlockText = nullptr;
};
