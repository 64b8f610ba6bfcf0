// The four pages on the main panel and the toggles that act as their tabs.
#include "platform/panels.h"
#include "shell/shell.h"

namespace {

struct Page
{
    int toggle;
    int *panel;
};

const Page pages[] = {
    { PA_TOGGBTN_Para1, &pPara1 },
    { PA_TOGGBTN_Para2, &pPara2 },
    { PA_TOGGBTN_Recorder, &pRec },
    { PA_TOGGBTN_Calib, &pCalib },
};

// The press switches the other toggles off; the commit of the same click shows the page and
// keeps its toggle on even when the click itself switched it off.
int pageToggle(int index, int event)
{
    switch (event) {
    case EV_LEFT_CLICK:
        for (int i = 0; i < 4; ++i)
            if (i != index)
                SetCtrlVal(pPA, pages[i].toggle, 0);
        break;
    case EV_COMMIT:
        SetCtrlVal(pPA, pages[index].toggle, 1);
        for (int i = 0; i < 4; ++i)
            if (i != index)
                HidePanel(*pages[i].panel);
        DisplayPanel(*pages[index].panel);
        break;
    default:
        break;
    }
    return 0;
}

} // namespace

void ShowPage(int pagePanel)
{
    int index = -1;
    for (int i = 0; i < 4; ++i)
        if (*pages[i].panel == pagePanel)
            index = i;
    if (index < 0)
        return;
    for (int i = 0; i < 4; ++i)
        SetCtrlVal(pPA, pages[i].toggle, i == index ? 1 : 0);
    for (int i = 0; i < 4; ++i)
        if (i != index)
            HidePanel(*pages[i].panel);
    DisplayPanel(pagePanel);
}

int CC_TOGGBTN_Para1(int, int, int event, void *, int, int) { return pageToggle(0, event); }
int CC_TOGGBTN_Para2(int, int, int event, void *, int, int) { return pageToggle(1, event); }
int CC_TOGGBTN_Recorder(int, int, int event, void *, int, int) { return pageToggle(2, event); }
int CC_TOGGBTN_Calib(int, int, int event, void *, int, int) { return pageToggle(3, event); }
