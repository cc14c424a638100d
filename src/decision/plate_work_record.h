// The plate recogniser's image record as the decisions hand it over (PLATEIMAGEINFO):
// the camera image and search area going in, the plate text, kind, boxes and grey values
// coming back. The decisions keep two per camera (first and second cut), whose row
// tables they allocate once at start.
#pragma once

#include "plate/plate_front.h"

using PlateWorkRecord = plate::PLATEIMAGEINFO;
