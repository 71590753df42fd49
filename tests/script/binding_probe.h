// What the probe wrappers of binding_probe.pkg hand to the tests.
#pragma once
#include <cstdint>
#include <string>

#include "script/bindings/binding_support.h"

struct BindingProbe {
    int32_t i = 0;
    uint32_t u = 0;
    float f = 0;
    double d = 0;
    bool b = false;
    bool text_is_null = false;
    std::string text;
    const USERICONINF* object = nullptr;
    int calls = 0;
    // Results the result probes give.
    const char* text_result = nullptr;
    USERICONINF icon{0, 0, 0};
};
BindingProbe& Probe();

void probe_int(int value);
void probe_unsigned(unsigned int value);
void probe_float(float value);
void probe_double(double value);
void probe_bool(bool value);
void probe_string(const char* value);
void probe_object(USERICONINF* value);
void probe_two(int a, int b);
int probe_int_result();
float probe_float_result();
bool probe_bool_result();
const char* probe_text_result();
USERICONINF probe_icon();
int probe_over(int a);
int probe_over(const char* text, int b);

// Registers the probe wrappers (generated).
int tolua_binding_probe_open(lua_State* L);
