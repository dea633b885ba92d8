#pragma once

#include <QString>

class HXImageView;

/// The Edit menu's commands on an image view, over the clipboard. Commands are named by their
/// selectors: "copy:", "cut:", "delete:", "paste:".
namespace HXImageViewCategories {

/// Puts the view's image on the clipboard as its only content (as TIFF where Qt writes TIFF, and
/// as an image); false, with the clipboard untouched, when there is no image.
bool doCopy(HXImageView *view);
void copy(HXImageView *view);
/// Copies, and only when that succeeded deletes. Cut, delete and paste do nothing on a view that
/// is not editable.
void cut(HXImageView *view);
/// Removes the image and sends the view's action.
void delete_(HXImageView *view);
/// Takes an image from the clipboard and sends the view's action; nothing without one.
void paste(HXImageView *view);
/// Whether the command applies now; every other command is enabled.
bool validateMenuItem(const HXImageView *view, const QString &action);

} // namespace HXImageViewCategories
