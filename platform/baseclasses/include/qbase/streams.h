// All of the base classes.
#pragma once

#include "base_filter.h"
#include "base_input_pin.h"
#include "base_object.h"
#include "base_output_pin.h"
#include "base_pin.h"
#include "class_factory.h"
#include "crit_sec.h"
#include "enum_pins.h"
#include "media_type.h"
#include "mem_allocator.h"
#include "pos_pass_thru.h"
#include "rendered_input_pin.h"
#include "setup.h"
#include "source.h"
