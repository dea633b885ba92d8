#pragma once

#include "FieldValueSheetController.h"

/// The replace sheet: a field and the value that replaces it in every selected record.
class ReplaceFieldContentSheetController : public FieldValueSheetController
{
    Q_OBJECT

public:
    ReplaceFieldContentSheetController() = default;
    QString nibName() const override { return QStringLiteral("ReplaceFieldContentSheetController"); }

    void beginReplaceFieldContentsForWindow(QWidget *window, const QVariantList &fields, QObject *delegate,
        DidEnd didEnd, const QVariant &contextInfo = QVariant())
    {
        beginWithFields(window, fields, delegate, std::move(didEnd), contextInfo);
    }
};
