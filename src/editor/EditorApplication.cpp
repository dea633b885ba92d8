/*
 * Gives access to the main controller through its EditorApplication interface.
 */
#include "EditorApplication.h"

#include "controllers/HXSharedController.h"

EditorApplication *EditorApplication::shared()
{
    return dynamic_cast<EditorApplication *>(HXSharedController::mainController());
}
