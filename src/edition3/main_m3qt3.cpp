// The edition-3 station program.
#include "app/station_main.h"

int main() { return app::RunStation(platform::Edition3()); }
