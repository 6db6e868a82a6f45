// What each processor level installs. The slots are grouped by the family of
// primitives behind them; a slot whose family has no variants yet keeps the
// generic implementation at every level.

#include "vectorops/ProcessorLevels.h"

#include "vectorops/CtrvfFFTProcessor.h"
#include "vectorops/GenericOperations.h"
#include "vectorops/ProcessorAdapters.h"

namespace
{
/** The slots that are generic at every level. */
void installGenericEverywhere()
{
    trvfFree = &trvfFreeGeneric;
    trvfSplitToPacked = &trvfSplitToPackedGeneric;
    trvfPackedToSplit = &trvfPackedToSplitGeneric;
    trvfComplexAdd = &trvfComplexAddGeneric;
    trvfReserved = &trvfReservedGeneric;
    trvfConjugatePacked = &trvfConjugatePackedGeneric;
}

/** Levels 4 and 3 alike, apart from the FFT slots (each level makes and
    destroys only objects of its own class). */
void installSse3Operations()
{
    installGenericEverywhere();

    // Allocation, zero and the exact element-wise operations.
    trvfAllocate = &trvfAllocateSse3;
    trvfZero = &trvfZeroSse3;
    trvfMaxEvery = &trvfMaxEverySse3;
    trvfAdd = &trvfAddSse3;
    trvfAddConst = &trvfAddConstSse3;
    trvfSub = &trvfSubSse3;
    trvfMul = &trvfMulSse3;
    trvfMulConst = &trvfMulConstSse3;
    trvfAddProduct = &trvfAddProductSse3;
    trvfAbs = &trvfAbsSse3;
    trvfThresholdBelow = &trvfThresholdBelowSse3;
    trvfThresholdAbove = &trvfThresholdAboveSse3;

    // Division, square root, exponential, logarithm with floor, magnitude.
    trvfDiv = &trvfDivSse3;
    trvfSqrt = &trvfSqrtSse3;
    trvfExp = &trvfExpSse3;
    trvfLogFloor = &trvfLogFloorSse3;
    trvfMagnitudePacked = &trvfMagnitudePackedSse3;

    // Statistics, dot product and packed product.
    trvfMaxIndex = &trvfMaxIndexSse3;
    trvfMinIndex = &trvfMinIndexSse3;
    trvfMean = &trvfMeanSse3;
    trvfStdDev = &trvfStdDevSse3;
    trvfRms = &trvfRmsSse3;
    trvfDotProduct = &trvfDotProductSse3;
    trvfMulPacked = &trvfMulPackedSse3;

    // Phase, sine and cosine.
    trvfPhasePacked = &trvfPhasePackedSse3;
    trvfSinCos = &trvfSinCosSse3;

    // The own loops.
    trvfMulAddPacked = &trvfMulAddPackedSse3;
    trvfWrapPhase = &trvfWrapPhaseSse3;
}
} // namespace

TrvfCpuLevel trvfInstallAvx()
{
    installGenericEverywhere();

    // Allocation, zero and the exact element-wise operations.
    trvfAllocate = &trvfAllocateAvx;
    trvfZero = &trvfZeroAvx;
    trvfMaxEvery = &trvfMaxEveryAvx;
    trvfAdd = &trvfAddAvx;
    trvfAddConst = &trvfAddConstAvx;
    trvfSub = &trvfSubAvx;
    trvfMul = &trvfMulAvx;
    trvfMulConst = &trvfMulConstAvx;
    trvfAddProduct = &trvfAddProductAvx;
    trvfAbs = &trvfAbsAvx;
    trvfThresholdBelow = &trvfThresholdBelowAvx;
    trvfThresholdAbove = &trvfThresholdAboveAvx;

    // Division, square root, exponential, logarithm with floor, magnitude.
    trvfDiv = &trvfDivAvx;
    trvfSqrt = &trvfSqrtAvx;
    trvfExp = &trvfExpAvx;
    trvfLogFloor = &trvfLogFloorAvx;
    trvfMagnitudePacked = &trvfMagnitudePackedAvx;

    // Statistics, dot product and packed product.
    trvfMaxIndex = &trvfMaxIndexAvx;
    trvfMinIndex = &trvfMinIndexAvx;
    trvfMean = &trvfMeanAvx;
    trvfStdDev = &trvfStdDevAvx;
    trvfRms = &trvfRmsAvx;
    trvfDotProduct = &trvfDotProductAvx;
    trvfMulPacked = &trvfMulPackedAvx;

    // Phase, sine and cosine.
    trvfPhasePacked = &trvfPhasePackedAvx;
    trvfSinCos = &trvfSinCosAvx;

    // The own loops.
    trvfMulAddPacked = &trvfMulAddPackedAvx;
    trvfWrapPhase = &trvfWrapPhaseAvx;

    // FFT objects.
    trvfCreateFft = &trvfCreateFftAvx;
    trvfDestroyFft = &trvfDestroyFftAvx;
    return trvfLevelAvx;
}

TrvfCpuLevel trvfInstallSse4()
{
    installGenericEverywhere();

    // Allocation, zero and the exact element-wise operations.
    trvfAllocate = &trvfAllocateSse4;
    trvfZero = &trvfZeroSse4;
    trvfMaxEvery = &trvfMaxEverySse4;
    trvfAdd = &trvfAddSse4;
    trvfAddConst = &trvfAddConstSse4;
    trvfSub = &trvfSubSse4;
    trvfMul = &trvfMulSse4;
    trvfMulConst = &trvfMulConstSse4;
    trvfAddProduct = &trvfAddProductSse4;
    trvfAbs = &trvfAbsSse4;
    trvfThresholdBelow = &trvfThresholdBelowSse4;
    trvfThresholdAbove = &trvfThresholdAboveSse4;

    // Division, square root, exponential, logarithm with floor, magnitude.
    trvfDiv = &trvfDivSse4;
    trvfSqrt = &trvfSqrtSse4;
    trvfExp = &trvfExpSse4;
    trvfLogFloor = &trvfLogFloorSse4;
    trvfMagnitudePacked = &trvfMagnitudePackedSse4;

    // Statistics, dot product and packed product.
    trvfMaxIndex = &trvfMaxIndexSse4;
    trvfMinIndex = &trvfMinIndexSse4;
    trvfMean = &trvfMeanSse4;
    trvfStdDev = &trvfStdDevSse4;
    trvfRms = &trvfRmsSse4;
    trvfDotProduct = &trvfDotProductSse4;
    trvfMulPacked = &trvfMulPackedSse4;

    // Phase, sine and cosine.
    trvfPhasePacked = &trvfPhasePackedSse4;
    trvfSinCos = &trvfSinCosSse4;

    // The own loops.
    trvfMulAddPacked = &trvfMulAddPackedSse4;
    trvfWrapPhase = &trvfWrapPhaseSse4;

    // FFT objects.
    trvfCreateFft = &trvfCreateFftSse4;
    trvfDestroyFft = &trvfDestroyFftSse4;
    return trvfLevelSse4;
}

TrvfCpuLevel trvfInstallSse3()
{
    installSse3Operations();

    // FFT objects.
    trvfCreateFft = &trvfCreateFftSse3;
    trvfDestroyFft = &trvfDestroyFftSse3;
    return trvfLevelSse3;
}

TrvfCpuLevel trvfInstallSse2()
{
    installSse3Operations();

    // FFT objects.
    trvfCreateFft = &trvfCreateFftSse2;
    trvfDestroyFft = &trvfDestroyFftSse2;
    return trvfLevelSse2;
}
