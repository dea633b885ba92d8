#pragma once

#include "FieldValueSheetController.h"

/// The fill sheet: a field and the value for its empty values (or, from a file, the field alone).
class FillEmptyFieldsSheetController : public FieldValueSheetController
{
    Q_OBJECT

public:
    FillEmptyFieldsSheetController() = default;
    QString nibName() const override { return QStringLiteral("FillEmptyFieldsSheetController"); }

    void beginFillEmptyFieldsForWindow(QWidget *window, const QVariantList &fields, QObject *delegate, DidEnd didEnd,
        const QVariant &contextInfo = QVariant())
    {
        beginWithFields(window, fields, delegate, std::move(didEnd), contextInfo);
    }
};
