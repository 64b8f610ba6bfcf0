// The program's panel handles and directory.
#include "platform/progpanels.h"

int pPA = 0;
int pPara1 = 0;
int pPara2 = 0;
int pRec = 0;
int pCalib = 0;
std::string proj_dir;
std::string res_dir;
