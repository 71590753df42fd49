-- Loaded by tolua++ (-L) before it reads a package of the script interface.
--
-- 1. Every generated source includes binding_support.h. Number arguments and
--    field values reach engine integers and floats through its checked
--    converters instead of a plain C cast, so a number outside the target range
--    has a defined result (see there). Any other conversion of a Lua number to
--    a C type stops the build.
-- 2. Argument and field errors are raised by script_binding::RaiseError, which
--    gives the runtime's texts without a source-position prefix and never uses
--    a message as a format.
-- 3. Every class gets a collector that deletes the object, whether or not the
--    package declares a constructor or destructor (script-owned copies returned
--    by value are allocated with new).
-- The generated text is kept in memory and written only when it is complete, so
-- a failed run leaves no half-written source behind.

local converters = {
  ['int'] = 'script_binding::ToInt',
  ['signed int'] = 'script_binding::ToInt',
  ['unsigned int'] = 'script_binding::ToUnsigned',
  ['unsigned'] = 'script_binding::ToUnsigned',
  ['float'] = 'script_binding::ToFloat',
}
local kept = { ['double'] = true, ['lua_Number'] = true }

local function rewrite_conversions(text)
  text = string.gsub(text, '%(%(([%w_ ]-)%)%s*tolua_tonumber%(', function(ctype)
    local t = string.gsub(ctype, '^%s*const%s+', '')
    t = string.gsub(t, '%s+$', '')
    local conv = converters[t]
    if conv then
      return '((' .. ctype .. ')  ' .. conv .. '('
    end
    if kept[t] then
      return nil
    end
    error('#script bindings: no checked conversion from a Lua number to "' .. ctype .. '"')
  end)
  -- Every remaining tolua_tonumber must be one that keeps the double.
  local pos = 1
  while true do
    local s, e = string.find(text, 'tolua_tonumber%(', pos)
    if not s then break end
    local before = string.sub(text, math.max(1, s - 24), s - 1)
    if not (string.find(before, '%(%(double%)%s*$') or string.find(before, '%(%(lua_Number%)%s*$')) then
      error('#script bindings: unchecked number conversion near "' .. before .. '"')
    end
    pos = e + 1
  end
  return text
end

local base_requirecollection = classClass.requirecollection
function classClass:requirecollection(t)
  base_requirecollection(self, t)
  t[self.type] = 'tolua_collect_' .. clean_template(self.type)
  return true
end

local pending_name = nil
local pending = nil

function writeto(name)
  if name ~= nil then
    pending_name = name
    pending = {}
    _OUTPUT = {
      -- tolua++ loads this file through its own reader, which gives every
      -- vararg function a table 'arg' (so no other use of the vararg here).
      write = function(self, ...)
        for i = 1, arg.n do
          pending[#pending + 1] = tostring(arg[i])
        end
        return true
      end,
      close = function() return true end,
    }
    return true
  end
  local text = rewrite_conversions(table.concat(pending))
  -- The converters and the error raiser, for every package.
  local n
  text, n = string.gsub(text, '#include "tolua%+%+%.h"\n',
    '#include "tolua++.h"\n#include "script/bindings/binding_support.h"\n', 1)
  if n ~= 1 then
    error('#script bindings: the runtime include was not found')
  end
  text = string.gsub(text, 'tolua_error%(tolua_S,', 'script_binding::RaiseError(tolua_S,')
  if string.find(text, 'tolua_error%(') then
    error('#script bindings: an error call that is not routed through RaiseError')
  end
  -- A package that returns a class by value without declaring the class has
  -- a collector that its own registration does not use.
  text = string.gsub(text, '\nstatic int tolua_collect_', '\n[[maybe_unused]] static int tolua_collect_')
  local f, err = io.open(pending_name, 'w')
  if not f then
    error('#' .. tostring(err))
  end
  f:write(text)
  f:close()
  pending, pending_name = nil, nil
  _OUTPUT = io.stdout
  return true
end
