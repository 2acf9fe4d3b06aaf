/* The card library's interface: the records and buffers that cross the
 * library boundary and its 17 exported functions (C linkage, exported by
 * name). Every export returns an 8-bit result code:
 *   0 success
 *   1 initialisation failed (no usable card); stays until unload
 *   2 not initialised yet, or invalid options read back from the card
 *   3 SelectParamSet: index out of range
 *   4 card error during a transfer or status read
 *   7 SetDefaultAcqMode: time-tagging needs firmware 46 or later
 * Header only, usable from C and C++. The records alone are in
 * LifetimeRecords.h, which hosts include for the layouts. */
#ifndef VEXA_LIFETIMEQAZPCI_H
#define VEXA_LIFETIMEQAZPCI_H

#include "cardlib/LifetimeRecords.h"

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

uint8_t InitialiseDLL(void* windowHandle, int32_t paramSetCount, uint8_t live);
uint8_t SelectParamSet(int32_t index);
uint8_t SetDefaultAcqMode(int32_t mode);
uint8_t SetDefaultsForGeometry(int32_t geometry);
uint8_t StartAcquisition(void);
uint8_t PauseAcquisition(void);
uint8_t StopAcquisition(void);
uint8_t OpenManualDialog(int32_t left, int32_t top);
uint8_t OpenAutoDialog(void);
uint8_t CheckAcquiring(void);
uint8_t GetSetupParams(struct TLifetimeSetupParams* params);
uint8_t GetAcqStatus(struct TLifetimeAcqStatus* status);
uint8_t GetData(uint32_t** pages);
uint8_t GetTTData(int32_t bank, uint32_t* wordCount, uint32_t* words);
uint8_t GetBufferSize(int32_t* bankWords);
uint8_t GetSignalRates(int32_t* startRate, int32_t* stopRate);

/* How the last InitialiseDLL failed, so that a host does not report a
 * failure the library has already shown. Writes one of the codes below to
 * *fault and answers 0 in every state; 2 (and nothing written) when fault
 * is null. */
enum {
    InitialiseFaultNone = 0,   /* succeeded, or not called yet */
    InitialiseFaultSilent = 1, /* failed without a message (no card found) */
    InitialiseFaultShown = 2   /* failed and the library showed why */
};
uint8_t GetInitialiseFault(uint8_t* fault);

#ifdef __cplusplus
}
#endif

#endif
