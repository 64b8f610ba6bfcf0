// Panel and control identifiers of the panel resource.
// Every control the program addresses is listed here once; loading a panel checks that each
// control of that panel exists in the resource (objectName == the name below).
#pragma once

// X(panel, control)
#define TVEX_CONTROLS(X)                                                                           \
    X(PA, PA_BTNRun)                                                                               \
    X(PA, PA_BTNStop)                                                                              \
    X(PA, PA_ButtonReset)                                                                          \
    X(PA, PA_BTNVideo)                                                                             \
    X(PA, PA_BTNGet)                                                                               \
    X(PA, PA_BTNSend)                                                                              \
    X(PA, PA_RBTRam)                                                                               \
    X(PA, PA_RBTEeprom)                                                                            \
    X(PA, PA_RBTFile)                                                                              \
    X(PA, PA_DropDCom)                                                                             \
    X(PA, PA_TOGGBTN_Para1)                                                                        \
    X(PA, PA_TOGGBTN_Para2)                                                                        \
    X(PA, PA_TOGGBTN_Recorder)                                                                     \
    X(PA, PA_TOGGBTN_Calib)                                                                        \
    X(PA, PA_NEDITEdgeLeft)                                                                        \
    X(PA, PA_NEDITEdgeRight)                                                                       \
    X(PA, PA_ANAGROUP)                                                                             \
    X(PA, PA_STATUS)                                                                               \
    X(PA, PA_HELPTEXT1)                                                                            \
    X(PA, PA_HELPTEXT2)                                                                            \
    X(PA, PA_VIDEOGRAPH)                                                                           \
    X(PA, PA_BARGRAPH)                                                                             \
    X(PA, PA_ANAOUT)                                                                               \
    X(PA, PA_ANAMAX)                                                                               \
    X(PA, PA_ANAMIN)                                                                               \
    X(PA, PA_MVALUE)                                                                               \
    X(PA, PA_MVALUE_MM)                                                                            \
    X(PA, PA_TOLUP_MM)                                                                             \
    X(PA, PA_TOLLO_MM)                                                                             \
    X(PA, PA_EDGELEFT)                                                                             \
    X(PA, PA_EDGERIGHT)                                                                            \
    X(PA, PA_ROLLGRAPH)                                                                            \
    X(PA, PA_TOGGButtonZoom)                                                                       \
    X(PA, PA_SAMPLEGRAPH)                                                                          \
    X(PA, PA_TOGGButtonRaw)                                                                        \
    X(PA, PA_INFOFRAME)                                                                            \
    X(PA, PA_LOGO)                                                                                 \
    X(PARA1, PARA1_DROPevalmode)                                                                   \
    X(PARA1, PARA1_DROPtrigmode)                                                                   \
    X(PARA1, PARA1_DROPhardware)                                                                   \
    X(PARA1, PARA1_DROPpolarity)                                                                   \
    X(PARA1, PARA1_DROPaverage)                                                                    \
    X(PARA1, PARA1_DROPanaMode)                                                                    \
    X(PARA1, PARA1_NEDITTolerance)                                                                 \
    X(PARA1, PARA1_NEDITToleranceUP)                                                               \
    X(PARA2, PARA2_SLIDEpower)                                                                     \
    X(PARA2, PARA2_DROP_Filtertype)                                                                \
    X(PARA2, PARA2_BINSWopmode)                                                                    \
    X(PARA2, PARA2_SLIDEVideoThreshold)                                                            \
    X(PARA2, PARA2_DROPvthdmode)                                                                   \
    X(PARA2, PARA2_CBTNGetThreshold)                                                               \
    X(PARA2, PARA2_CBTNSaveThreshold)                                                              \
    X(PARA2, PARA2_NEDITTeach)                                                                     \
    X(PARA2, PARA2_ButtonTeach)                                                                    \
    X(REC, REC_NUMsample)                                                                          \
    X(REC, REC_NUMinctime)                                                                         \
    X(REC, REC_DROPrs232mode)                                                                      \
    X(REC, REC_CBTNStartRecord)                                                                    \
    X(REC, REC_PICBTNStopRecord)                                                                   \
    X(REC, REC_STATUSBOX)                                                                          \
    X(REC, REC_SAMPLECOUNT)                                                                        \
    X(REC, REC_DAYS)                                                                               \
    X(REC, REC_HOURS)                                                                              \
    X(REC, REC_MINUTES)                                                                            \
    X(REC, REC_SECONDS)                                                                            \
    X(REC, REC_DATE)                                                                               \
    X(REC, REC_TIME)                                                                               \
    X(REC, REC_PICBTNrecfile)                                                                      \
    X(REC, REC_FILENAME)                                                                           \
    X(CALIB, CALIB_CheckStep1)                                                                     \
    X(CALIB, CALIB_CheckStep2)                                                                     \
    X(CALIB, CALIB_SIZE1)                                                                          \
    X(CALIB, CALIB_SIZE2)                                                                          \
    X(CALIB, CALIB_SLOPE)                                                                          \
    X(CALIB, CALIB_OFFSET)                                                                         \
    X(CALIB, CALIB_PIXEL1)                                                                         \
    X(CALIB, CALIB_PIXEL2)                                                                         \
    X(CALIB, CALIB_ButtonAcceptObject1)                                                            \
    X(CALIB, CALIB_ButtonAcceptObject2)                                                            \
    X(CALIB, CALIB_ButtonSaveCalValues)                                                            \
    X(CALIB, CALIB_DiscardCalibration)                                                             \
    X(CALIB, CALIB_ButtonDoFit)                                                                    \
    X(CALIB, CALIB_FITSLOPE)                                                                       \
    X(CALIB, CALIB_FITOFFSET)                                                                      \
    X(CALIB, CALIB_HWINFO)                                                                         \
    X(CALIB, CALIB_WriteXFLASH)                                                                    \
    X(CALIB, CALIB_ReadXFLASH)                                                                     \
    /* what the sensor holds: unsent changes, compare, line monitor, tolerance word */             \
    X(PA, PA_BTNCompare)                                                                           \
    X(PA, PA_UNSENT)                                                                               \
    X(PA, PA_BTNMonitor)                                                                           \
    X(PA, PA_TOLSTATE)                                                                             \
    /* exploring the measurement: pause, pictures and data, statistics, replay */                  \
    X(PA, PA_TOGGPauseRoll)                                                                        \
    X(PA, PA_TOGGPauseVideo)                                                                       \
    X(PA, PA_BTNSavePicture)                                                                       \
    X(PA, PA_BTNSaveData)                                                                          \
    X(PA, PA_TOGGStats)                                                                            \
    X(PA, PA_TOGGReplay)                                                                           \
    X(STATS, STATS_COUNT)                                                                          \
    X(STATS, STATS_INTOL)                                                                          \
    X(STATS, STATS_OUTTOL)                                                                         \
    X(STATS, STATS_NOEDGE)                                                                         \
    X(STATS, STATS_MIN_PX)                                                                         \
    X(STATS, STATS_MAX_PX)                                                                         \
    X(STATS, STATS_MEAN_PX)                                                                        \
    X(STATS, STATS_SDEV_PX)                                                                        \
    X(STATS, STATS_MIN_MM)                                                                         \
    X(STATS, STATS_MAX_MM)                                                                         \
    X(STATS, STATS_MEAN_MM)                                                                        \
    X(STATS, STATS_SDEV_MM)                                                                        \
    X(STATS, STATS_HISTOGRAM)                                                                      \
    X(STATS, STATS_BTNReset)                                                                       \
    X(REPLAY, REPLAY_BTNOpen)                                                                      \
    X(REPLAY, REPLAY_FILENAME)                                                                     \
    X(REPLAY, REPLAY_INFO)                                                                         \
    X(REPLAY, REPLAY_NUMSample)                                                                    \
    X(REPLAY, REPLAY_COUNT)                                                                        \
    X(REPLAY, REPLAY_SAMPLE)                                                                       \
    X(REPLAY, REPLAY_BTNFirst)                                                                     \
    X(REPLAY, REPLAY_BTNBack)                                                                      \
    X(REPLAY, REPLAY_TOGGPlay)                                                                     \
    X(REPLAY, REPLAY_BTNNext)                                                                      \
    X(REPLAY, REPLAY_BTNLast)                                                                      \
    X(REPLAY, REPLAY_DROPspeed)                                                                    \
    X(REPLAY, REPLAY_BTNClose)                                                                     \
    X(REPLAY, REPLAY_BTNExport)

// Resource ids of the panels: the five of the sensor and the windows of the statistics and
// the replay.
enum PanelResId { CALIB = 1, PA = 2, PARA1 = 3, PARA2 = 4, REC = 5, STATS = 6, REPLAY = 7 };

// The ids run through all panels in one sequence instead of starting again for each: PA_LOGO is 37
// and PARA1_DROPevalmode, the first of the next panel, is 38. An id therefore names one control
// even without its panel. The numbers come only from the position in the list, so an entry added
// or moved in the middle renumbers those after it; code must use the names, and a number must not
// be stored where it would outlive a build.
enum CtrlId {
    // Zero is kept free so that the first control, PA_BTNRun, gets 1 and no real control can be
    // mistaken for none. The rows of paramRows without a control carry this 0 next to a null panel
    // pointer. CTRL_COUNT at the end takes the number after the last control, so valid ids are 1
    // to CTRL_COUNT - 1, and an array of CTRL_COUNT elements can be indexed by id directly, with
    // element 0 left for no control.
    CTRL_NONE = 0,
// Keeps the control's name and drops its panel, so X(PA, PA_BTNRun) turns into "PA_BTNRun,". The
// comma belongs to the entry, which is why CTRL_COUNT can follow the last one directly. The macro
// is needed only for this expansion and is undefined right after it, so it does not leak into the
// files that include this header.
#define TVEX_CTRL_ENUM(panel, name) name,
    // The list takes the macro to apply as its argument, so other code can expand the same entries
    // with a macro that also uses the panel, and cannot drift from this enum. Two entries with the
    // same control name fail to compile here as a redefinition. Every line of the list but the
    // last needs its closing backslash, and notes inside it must be in the block form: a line
    // comment would swallow all the entries joined on after it.
    TVEX_CONTROLS(TVEX_CTRL_ENUM)
#undef TVEX_CTRL_ENUM
        CTRL_COUNT
};
