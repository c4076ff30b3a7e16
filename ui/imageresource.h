#pragma once

class QImage;

// Loads the image resource ":/<type>/<id>" of the program's Qt resources.
bool LoadImageResource(QImage* image, unsigned id, const char* type);
