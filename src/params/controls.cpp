// Not built yet: placeholders so the panel resource binds every callback.
#include "params/params.h"

int CC_DROPevalmode(int, int, int, void *, int, int) { return 0; }
int CC_DROPhardware(int, int, int, void *, int, int) { return 0; }
int CC_DROPtrigmode(int, int, int, void *, int, int) { return 0; }
int CC_DROPpolarity(int, int, int, void *, int, int) { return 0; }
int CC_DROPaverage(int, int, int, void *, int, int) { return 0; }
int CC_DROPanaMode(int, int, int, void *, int, int) { return 0; }
int CC_NEDITToleranceUP(int, int, int, void *, int, int) { return 0; }
int CC_NEDITTolerance(int, int, int, void *, int, int) { return 0; }
int CC_SLIDEpower(int, int, int, void *, int, int) { return 0; }
int CC_BINSWopmode(int, int, int, void *, int, int) { return 0; }
int CC_DROP_Filtertype(int, int, int, void *, int, int) { return 0; }
int CC_NEDITEdgeLeft(int, int, int, void *, int, int) { return 0; }
int CC_NEDITEdgeRight(int, int, int, void *, int, int) { return 0; }
int CC_DROPrs232mode(int, int, int, void *, int, int) { return 0; }
