/*
 * Global main-window pointer, null until something assigns it.
 */
#include "app/FormServices.h"

IFormMain* FormMain = nullptr;
