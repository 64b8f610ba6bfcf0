// The linearisation file's choice for the X-FLASH transfer; the reader is link/linfile.cpp.
#include "calib/calib.h"
#include "link/com232.h"
#include "link/status.h"
#include "platform/panels.h"
#include "platform/progpanels.h"

#include <string>

int ReadLinDataFromFile()
{
    const FileSelectRequest req = UserFileRequest(
        "XF-LINEAR.DAT", "*.dat", "T-VEX-KS-Series-Linearisation-File", VAL_LOAD_BUTTON);
    std::string path;
    if (FileSelectPopup(req, &path) <= 0)
        return 1;
    file_name = path;

    std::string why;
    const int rc = LoadLinTable(path, &why);
    if (rc != 0)
        ShowStatus(LinFileStatus(path, why));
    return rc;
}
