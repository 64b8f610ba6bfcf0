// What may run during what: the long operations of the program and, for each, the controls that
// start an exchange with the sensor or change the recorder file, allowed or dimmed for the
// operation's length. The table itself is the shell's (shell/operations.cpp, and the same table in
// docs/operations.md); the layers below enter and leave their operations through these calls.
#pragma once

enum Operation {
    OP_RUN,            // the RUN loop (also the one the calibration start runs)
    OP_VIDEO,          // the VIDEO loop
    OP_RECORD_POLLED,  // a recording in RS-232 mode 0: the program asks for every sample
    OP_RECORD_TRIGGER, // a recording in mode 1: the sensor sends a sample on its trigger
    OP_RECORD_STREAM,  // a recording in modes 2 and above: the sensor sends samples by itself
    OP_CALIB_START,    // the calibration's start exchange
    OP_CALIB_SAVE,     // the calibration's SAVE exchange
    OP_CALIB_DISCARD,  // the calibration's DISCARD exchange
    OP_XFLASH,         // the X-FLASH transfer: file choice, erase and every block
    OP_COMPARE_READ,   // COMPARE reading RAM and EEPROM
    OP_COMPARE_COPY,   // COMPARE copying RAM into EEPROM with its read-back
    OP_GET,            // GET of both parameter frames
    OP_SEND,           // SEND of both parameter frames
    OP_TEACH,          // TEACH with its read-back
    OP_THD_SAVE,       // the AUTO threshold save with its read-back
    OP_THD_READ,       // a read of the stored threshold curve or of the video signal for it
    OP_COUNT
};

// The operation begins: every control the table dims for it is held dimmed until it ends.
// Operations nest (TEACH inside RUN): each holds its own controls.
void EnterOperation(int op);
void LeaveOperation(int op);
// How many times the operation is entered now (0: not running).
int OperationRunning(int op);
// The operation's name as the table gives it ("RUN", "X-FLASH").
const char *OperationName(int op);

// Enters an operation for the length of a scope.
class OperationScope
{
public:
    explicit OperationScope(int op)
        : op_(op)
    {
        EnterOperation(op_);
    }
    ~OperationScope() { LeaveOperation(op_); }
    OperationScope(const OperationScope &) = delete;
    OperationScope &operator=(const OperationScope &) = delete;

private:
    int op_;
};

// The table, for the tests and the docs: the controls it rules (panel handle and control id),
// and per operation and control what it says.
enum OperationRule {
    OPR_ALLOWED, // usable: runs nested in the operation as the program means it to
    OPR_DIMMED,  // dimmed by the table for the operation's length
    OPR_OWN,     // dimmed for the operation's length, as the operation's own code also does
};
struct OperationControl
{
    int *panel;
    int control;
    const char *name; // as the table names it
};
int OperationControlCount();
const OperationControl &OperationControlAt(int index);
int OperationRuleFor(int op, int index);
