// Command-line arguments have no effect: the entry hands over to start-up at once.
#include "lib/run.h"

int main() { return lib::run(); }
