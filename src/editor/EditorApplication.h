#pragma once

class QMenu;

/// What the editor windows ask of the application controller above them, which implements it: the
/// count of open datafile windows and the Dial menu.
class EditorApplication
{
public:
    /// The application controller; none where there is none (windows made without the program).
    static EditorApplication *shared();

    virtual int openDatafileCount() const = 0;
    /// Kept by the editor windows: +1 as a datafile window is prepared, -1 as it closes.
    virtual void setOpenDatafileCount(int count) = 0;
    virtual void setLastDatafileClosing(bool closing) = 0;
    virtual QMenu *dialMenu() const = 0;

protected:
    ~EditorApplication() = default;
};
