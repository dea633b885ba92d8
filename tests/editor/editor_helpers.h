#pragma once

/// What every editor test needs around its real windows.
namespace EditorTestSupport {
/// Registers the datafile type, makes datafile documents open editor windows, and answers the
/// save question with "Don't Save" (tests that save do so first).
void setUpEditorTests();
/// Closes every document and deletes what closing left for later, so the next test starts clean.
void closeAllDocuments();
} // namespace EditorTestSupport
