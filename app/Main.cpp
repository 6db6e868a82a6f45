/*
 * Starts the application class through JUCE's entry-point macro.
 */
#include "QuenvoDemoApplication.h"

START_JUCE_APPLICATION (QuenvoDemoApplication)
