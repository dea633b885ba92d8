#pragma once

#include <QProxyStyle>

/// The application's style: the desktop's own (or the one asked for with -style), except that the
/// icons of the menu bar's and toolbars' overflow buttons are read only when one is first drawn. Every
/// window's menu bar and toolbar makes such a button, which is hidden unless the window is too narrow
/// for its items; reading its image at once makes Qt open every image-format plug-in it has, a good part
/// of what showing the first window costs.
class HXApplicationStyle : public QProxyStyle
{
    Q_OBJECT

public:
    HXApplicationStyle();

    QIcon standardIcon(StandardPixmap pixmap, const QStyleOption *option, const QWidget *widget) const override;

    /// Makes it the application's style: called once, after the application object is made.
    static void install();
};
