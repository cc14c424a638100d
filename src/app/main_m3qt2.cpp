// The edition-2 station program.
#include "app/station_main.h"

int main() { return app::RunStation(platform::Edition2()); }
