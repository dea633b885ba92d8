/*
 * Ties the exchange state's lifetime to its window through QObject parenting.
 */
#include "DatafileExchange.h"

#include "RecordMerger.h"

#include "editor/EditorWindowController.h"

DatafileExchange::DatafileExchange(EditorWindowController *window)
    : QObject(window)
{
}

DatafileExchange::~DatafileExchange() = default;
