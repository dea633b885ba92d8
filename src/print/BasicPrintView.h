#pragma once

#include "BasicPrintComposer.h"

#include <QDateTime>
#include <QFont>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QVariantList>

#include <memory>
#include <vector>

class QPainter;
class QTextDocument;

/// The Basic layout's print view: the composed record text in the datafile's text font, bold ranges in
/// its bold face, the field-name tab stops over every paragraph, cut into pages of the view's size.
///
/// The text document is built in one pass with one cursor, a paragraph a record; the pages are found once
/// after layout, so drawing a page touches only its own lines.
class BasicPrintView
{
public:
    /// A view of `size` (points) showing `text` in `font`; `tabStops` empty for a datafile without fields.
    BasicPrintView(const QSizeF &size, const ComposedText &text, const QFont &font, const QList<double> &tabStops);
    ~BasicPrintView();

    /// The five left tab stops at W + 15, 25, 35, 45 and 55 points, W the widest field name in the
    /// default font (measured once per print).
    static QList<double> fieldNameTabSetting(const QVariantList &fields);

    int pageCount();
    /// Draws page `index` (from 0) with the painter at the view's top-left corner, in points.
    void drawPage(QPainter *painter, int index);

    QString printJobTitle() const { return m_printJobTitle; }
    void setPrintJobTitle(const QString &title) { m_printJobTitle = title; }
    void setHeaderRect(const QRectF &rect) { m_headerRect = rect; }
    void setPrintHeader(bool printHeader) { m_printHeader = printHeader; }
    bool printHeader() const { return m_printHeader; }
    void setHeaderMoment(const QDateTime &moment) { m_headerMoment = moment; }
    /// The header line of page `index` (from 0), the painter in paper coordinates.
    void drawPageBorder(QPainter *painter, int index, double scale = 1.0) const;

    QTextDocument *document() const { return m_document.get(); }

private:
    void paginate();
    double pageHeight() const;

    std::unique_ptr<QTextDocument> m_document;
    QSizeF m_size;
    QString m_printJobTitle;
    QRectF m_headerRect;
    bool m_printHeader = false;
    QDateTime m_headerMoment;
    // First and last paragraph (block number) of each page.
    std::vector<std::pair<int, int>> m_pages;
    bool m_paginated = false;
};
