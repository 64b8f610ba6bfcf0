// The info box in the top strip of the main panel.
#include "params/params.h"
#include "platform/panels.h"
#include "shell/shell.h"

void ShowInfoText(
    int bgColour, int textColour, const std::string &text, int left, int top, int pointSize)
{
    const int id = NewCtrl(pPA, CTRL_TEXT_MSG, "", top, left);
    if (id < 0)
        return;
    SetCtrlAttribute(pPA, id, ATTR_TEXT_FONT, std::string("NIApp"));
    SetCtrlAttribute(pPA, id, ATTR_TEXT_BGCOLOR, bgColour);
    SetCtrlAttribute(pPA, id, ATTR_TEXT_COLOR, textColour);
    SetCtrlAttribute(pPA, id, ATTR_TEXT_POINT_SIZE, pointSize);
    SetCtrlVal(pPA, id, text);
}

void ShowLogo()
{
    constexpr int strip = 0x0080FF;
    constexpr int white = 0xFFFFFF;
    SetCtrlAttribute(pPA, PA_INFOFRAME, ATTR_FRAME_COLOR, strip);
    SetCtrlAttribute(pPA, PA_LOGO, ATTR_TOP, 10);
    SetCtrlAttribute(pPA, PA_LOGO, ATTR_LEFT, 300);
    // The picture and the texts (the first image read, fonts of their own) are drawn in the
    // first pause of the start-up, before the window shows.
    DoInNextPause([] {
        // beside the panel resource; a missing logo is not worth a message
        DisplayImageFile(pPA, PA_LOGO, MakePathname(res_dir, "ov.bmp"));
        ShowInfoText(strip, white, "Zurizo Optics GmbH", 15, 10, 11);
        ShowInfoText(strip, white, "Tel. +49 (0) 555 0140-0", 15, 25, 11);
        ShowInfoText(strip, white, "www.zurizo-optics.example", 15, 40, 11);
        ShowInfoText(strip, white, szSoftName, 300, 35, 18);
        ShowInfoText(strip, white, szSoftVersion, 450, 40, 11);
    });
}
