// Placeholder until the host lands.
#include "MiniHost.h"
