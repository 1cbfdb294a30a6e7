#include "core/providers/notifier.h"
