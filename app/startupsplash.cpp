/*
 * Defines the splash call with an empty body, returning at once.
 */
#include "app/startupsplash.h"

void ShowStartupSplash() {}
