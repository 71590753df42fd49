// The OpenGL functions as the device calls them: each call is marked as
// time spent inside the driver (platform/d3d9/driver_time.h), so that the
// benchmarks can tell the driver's share of a frame from the program's. Every
// file of the device includes this in place of <epoxy/gl.h>. A function
// missing from the list below still works; its time only counts as the
// program's.
#pragma once
#include <epoxy/gl.h>

#include "platform/d3d9/driver_time.h"

// Hands the function and its arguments to drivertime::Call as one expression, so a wrapped call
// can stand wherever a plain one could. __VA_OPT__ (C++20) adds the comma only when there are
// arguments: glFlush() becomes Call(epoxy_glFlush), while glClear(mask) becomes
// Call(epoxy_glClear, mask). With a fixed comma the first form would end in an empty argument and
// not compile. The leading :: starts the lookup at the global namespace, so the macro also works
// inside win::d3d9gl or another namespace.
#define ORVEN4_GL_CALL(fn, ...) ::win::drivertime::Call(fn __VA_OPT__(, ) __VA_ARGS__)
#undef glAttachShader
// epoxy's header already defines glAttachShader as a plain macro for its pointer
// epoxy_glAttachShader, hence the #undef before a different definition, and hence the epoxy_ name
// inside it. The new macro takes parameters, so it expands only where a parenthesis follows: code
// that needs the function itself, to store or compare it, must write epoxy_glAttachShader. Each
// pair below follows this pattern, and the two names in a pair must agree, or the call silently
// reaches another function.
#define glAttachShader(...) ORVEN4_GL_CALL(epoxy_glAttachShader, __VA_ARGS__)
#undef glBindBufferRange
// The epoxy_ name is evaluated at each call rather than kept. Where epoxy dispatches through plain
// function pointers, the pointer first leads to a resolver that looks up the driver's function and
// overwrites the pointer, so the first call of a function also carries the time of that lookup.
#define glBindBufferRange(...) ORVEN4_GL_CALL(epoxy_glBindBufferRange, __VA_ARGS__)
#undef glBindFramebuffer
#define glBindFramebuffer(...) ORVEN4_GL_CALL(epoxy_glBindFramebuffer, __VA_ARGS__)
#undef glBindSampler
#define glBindSampler(...) ORVEN4_GL_CALL(epoxy_glBindSampler, __VA_ARGS__)
#undef glBindTextureUnit
#define glBindTextureUnit(...) ORVEN4_GL_CALL(epoxy_glBindTextureUnit, __VA_ARGS__)
#undef glBindVertexArray
#define glBindVertexArray(...) ORVEN4_GL_CALL(epoxy_glBindVertexArray, __VA_ARGS__)
#undef glBlendColor
#define glBlendColor(...) ORVEN4_GL_CALL(epoxy_glBlendColor, __VA_ARGS__)
#undef glBlendEquationSeparate
#define glBlendEquationSeparate(...) ORVEN4_GL_CALL(epoxy_glBlendEquationSeparate, __VA_ARGS__)
#undef glBlendFuncSeparate
#define glBlendFuncSeparate(...) ORVEN4_GL_CALL(epoxy_glBlendFuncSeparate, __VA_ARGS__)
#undef glBlitFramebuffer
#define glBlitFramebuffer(...) ORVEN4_GL_CALL(epoxy_glBlitFramebuffer, __VA_ARGS__)
#undef glCheckNamedFramebufferStatus
// The status comes back as the value of the macro's expression, so Call has to return what the
// function returns. The same goes for the other entries with a result, such as glCreateShader,
// glGetString and glIsEnabled.
#define glCheckNamedFramebufferStatus(...) ORVEN4_GL_CALL(epoxy_glCheckNamedFramebufferStatus, __VA_ARGS__)
#undef glClear
// What is cleared depends on state set by earlier calls: the scissor box and the colour, depth and
// stencil write masks all limit it. glClearTexImage and glClearTexSubImage below write to a
// texture directly and heed none of these.
#define glClear(...) ORVEN4_GL_CALL(epoxy_glClear, __VA_ARGS__)
#undef glClearBufferfi
#define glClearBufferfi(...) ORVEN4_GL_CALL(epoxy_glClearBufferfi, __VA_ARGS__)
#undef glClearBufferfv
#define glClearBufferfv(...) ORVEN4_GL_CALL(epoxy_glClearBufferfv, __VA_ARGS__)
#undef glClearBufferiv
#define glClearBufferiv(...) ORVEN4_GL_CALL(epoxy_glClearBufferiv, __VA_ARGS__)
#undef glClearColor
#define glClearColor(...) ORVEN4_GL_CALL(epoxy_glClearColor, __VA_ARGS__)
#undef glClearTexImage
#define glClearTexImage(...) ORVEN4_GL_CALL(epoxy_glClearTexImage, __VA_ARGS__)
#undef glClearTexSubImage
#define glClearTexSubImage(...) ORVEN4_GL_CALL(epoxy_glClearTexSubImage, __VA_ARGS__)
#undef glClientWaitSync
// The whole wait for the fence counts as driver time, even though the driver may only be idling
// until the GPU is done. A large share here means waiting, not work.
#define glClientWaitSync(...) ORVEN4_GL_CALL(epoxy_glClientWaitSync, __VA_ARGS__)
#undef glClipControl
#define glClipControl(...) ORVEN4_GL_CALL(epoxy_glClipControl, __VA_ARGS__)
#undef glColorMask
#define glColorMask(...) ORVEN4_GL_CALL(epoxy_glColorMask, __VA_ARGS__)
#undef glCompileShader
// A driver may return at once and compile in the background. The cost then appears in the first
// call that needs the outcome, such as glGetShaderiv with GL_COMPILE_STATUS, which is wrapped too,
// so it still lands on the driver's side.
#define glCompileShader(...) ORVEN4_GL_CALL(epoxy_glCompileShader, __VA_ARGS__)
#undef glCompressedTextureSubImage2D
#define glCompressedTextureSubImage2D(...) ORVEN4_GL_CALL(epoxy_glCompressedTextureSubImage2D, __VA_ARGS__)
#undef glCompressedTextureSubImage3D
#define glCompressedTextureSubImage3D(...) ORVEN4_GL_CALL(epoxy_glCompressedTextureSubImage3D, __VA_ARGS__)
#undef glCopyImageSubData
#define glCopyImageSubData(...) ORVEN4_GL_CALL(epoxy_glCopyImageSubData, __VA_ARGS__)
#undef glCreateBuffers
#define glCreateBuffers(...) ORVEN4_GL_CALL(epoxy_glCreateBuffers, __VA_ARGS__)
#undef glCreateFramebuffers
#define glCreateFramebuffers(...) ORVEN4_GL_CALL(epoxy_glCreateFramebuffers, __VA_ARGS__)
#undef glCreateProgram
#define glCreateProgram(...) ORVEN4_GL_CALL(epoxy_glCreateProgram, __VA_ARGS__)
#undef glCreateRenderbuffers
#define glCreateRenderbuffers(...) ORVEN4_GL_CALL(epoxy_glCreateRenderbuffers, __VA_ARGS__)
#undef glCreateSamplers
#define glCreateSamplers(...) ORVEN4_GL_CALL(epoxy_glCreateSamplers, __VA_ARGS__)
#undef glCreateShader
#define glCreateShader(...) ORVEN4_GL_CALL(epoxy_glCreateShader, __VA_ARGS__)
#undef glCreateTextures
#define glCreateTextures(...) ORVEN4_GL_CALL(epoxy_glCreateTextures, __VA_ARGS__)
#undef glCreateVertexArrays
#define glCreateVertexArrays(...) ORVEN4_GL_CALL(epoxy_glCreateVertexArrays, __VA_ARGS__)
#undef glCullFace
#define glCullFace(...) ORVEN4_GL_CALL(epoxy_glCullFace, __VA_ARGS__)
#undef glDeleteBuffers
#define glDeleteBuffers(...) ORVEN4_GL_CALL(epoxy_glDeleteBuffers, __VA_ARGS__)
#undef glDeleteFramebuffers
#define glDeleteFramebuffers(...) ORVEN4_GL_CALL(epoxy_glDeleteFramebuffers, __VA_ARGS__)
#undef glDeleteProgram
// Deleting the program in use only marks it: it lives on until another one is made current.
// Shaders behave likewise while attached, so glDeleteShader frees one only after glDetachShader or
// the end of its program.
#define glDeleteProgram(...) ORVEN4_GL_CALL(epoxy_glDeleteProgram, __VA_ARGS__)
#undef glDeleteRenderbuffers
#define glDeleteRenderbuffers(...) ORVEN4_GL_CALL(epoxy_glDeleteRenderbuffers, __VA_ARGS__)
#undef glDeleteSamplers
#define glDeleteSamplers(...) ORVEN4_GL_CALL(epoxy_glDeleteSamplers, __VA_ARGS__)
#undef glDeleteShader
#define glDeleteShader(...) ORVEN4_GL_CALL(epoxy_glDeleteShader, __VA_ARGS__)
#undef glDeleteSync
#define glDeleteSync(...) ORVEN4_GL_CALL(epoxy_glDeleteSync, __VA_ARGS__)
#undef glDeleteTextures
#define glDeleteTextures(...) ORVEN4_GL_CALL(epoxy_glDeleteTextures, __VA_ARGS__)
#undef glDeleteVertexArrays
#define glDeleteVertexArrays(...) ORVEN4_GL_CALL(epoxy_glDeleteVertexArrays, __VA_ARGS__)
#undef glDepthFunc
#define glDepthFunc(...) ORVEN4_GL_CALL(epoxy_glDepthFunc, __VA_ARGS__)
#undef glDepthMask
#define glDepthMask(...) ORVEN4_GL_CALL(epoxy_glDepthMask, __VA_ARGS__)
#undef glDepthRangef
#define glDepthRangef(...) ORVEN4_GL_CALL(epoxy_glDepthRangef, __VA_ARGS__)
#undef glDetachShader
#define glDetachShader(...) ORVEN4_GL_CALL(epoxy_glDetachShader, __VA_ARGS__)
#undef glDisable
#define glDisable(...) ORVEN4_GL_CALL(epoxy_glDisable, __VA_ARGS__)
#undef glDisableVertexArrayAttrib
#define glDisableVertexArrayAttrib(...) ORVEN4_GL_CALL(epoxy_glDisableVertexArrayAttrib, __VA_ARGS__)
#undef glDrawArrays
// Draws are usually only queued here, so the time measured is that of validating state and
// recording the command. The rendering itself may show up later, in a call that waits.
#define glDrawArrays(...) ORVEN4_GL_CALL(epoxy_glDrawArrays, __VA_ARGS__)
#undef glDrawElements
#define glDrawElements(...) ORVEN4_GL_CALL(epoxy_glDrawElements, __VA_ARGS__)
#undef glDrawRangeElementsBaseVertex
#define glDrawRangeElementsBaseVertex(...) ORVEN4_GL_CALL(epoxy_glDrawRangeElementsBaseVertex, __VA_ARGS__)
#undef glEnable
#define glEnable(...) ORVEN4_GL_CALL(epoxy_glEnable, __VA_ARGS__)
#undef glEnableVertexArrayAttrib
#define glEnableVertexArrayAttrib(...) ORVEN4_GL_CALL(epoxy_glEnableVertexArrayAttrib, __VA_ARGS__)
#undef glFenceSync
// Returns a sync object that the caller owns and has to release with glDeleteSync. It is a handle
// of its own kind, not a numbered GL name.
#define glFenceSync(...) ORVEN4_GL_CALL(epoxy_glFenceSync, __VA_ARGS__)
#undef glFinish
// Blocks until all earlier commands are complete, so work queued by previous draws is charged to
// this one call. glFlush only sends the commands off and does not wait for them.
#define glFinish(...) ORVEN4_GL_CALL(epoxy_glFinish, __VA_ARGS__)
#undef glFlush
#define glFlush(...) ORVEN4_GL_CALL(epoxy_glFlush, __VA_ARGS__)
#undef glFrontFace
#define glFrontFace(...) ORVEN4_GL_CALL(epoxy_glFrontFace, __VA_ARGS__)
#undef glGetActiveUniform
#define glGetActiveUniform(...) ORVEN4_GL_CALL(epoxy_glGetActiveUniform, __VA_ARGS__)
#undef glGetBooleanv
#define glGetBooleanv(...) ORVEN4_GL_CALL(epoxy_glGetBooleanv, __VA_ARGS__)
#undef glGetFloatv
#define glGetFloatv(...) ORVEN4_GL_CALL(epoxy_glGetFloatv, __VA_ARGS__)
#undef glGetIntegerv
#define glGetIntegerv(...) ORVEN4_GL_CALL(epoxy_glGetIntegerv, __VA_ARGS__)
#undef glGetInternalformativ
#define glGetInternalformativ(...) ORVEN4_GL_CALL(epoxy_glGetInternalformativ, __VA_ARGS__)
#undef glGetNamedFramebufferAttachmentParameteriv
#define glGetNamedFramebufferAttachmentParameteriv(...) ORVEN4_GL_CALL(epoxy_glGetNamedFramebufferAttachmentParameteriv, __VA_ARGS__)
#undef glGetNamedRenderbufferParameteriv
#define glGetNamedRenderbufferParameteriv(...) ORVEN4_GL_CALL(epoxy_glGetNamedRenderbufferParameteriv, __VA_ARGS__)
#undef glGetProgramInfoLog
#define glGetProgramInfoLog(...) ORVEN4_GL_CALL(epoxy_glGetProgramInfoLog, __VA_ARGS__)
#undef glGetProgramiv
// Asking for GL_LINK_STATUS makes the driver finish a link still under way, so this query can take
// far longer than its kind suggests.
#define glGetProgramiv(...) ORVEN4_GL_CALL(epoxy_glGetProgramiv, __VA_ARGS__)
#undef glGetSamplerParameterfv
#define glGetSamplerParameterfv(...) ORVEN4_GL_CALL(epoxy_glGetSamplerParameterfv, __VA_ARGS__)
#undef glGetSamplerParameteriv
#define glGetSamplerParameteriv(...) ORVEN4_GL_CALL(epoxy_glGetSamplerParameteriv, __VA_ARGS__)
#undef glGetShaderInfoLog
#define glGetShaderInfoLog(...) ORVEN4_GL_CALL(epoxy_glGetShaderInfoLog, __VA_ARGS__)
#undef glGetShaderiv
#define glGetShaderiv(...) ORVEN4_GL_CALL(epoxy_glGetShaderiv, __VA_ARGS__)
#undef glGetString
#define glGetString(...) ORVEN4_GL_CALL(epoxy_glGetString, __VA_ARGS__)
#undef glGetTextureLevelParameteriv
#define glGetTextureLevelParameteriv(...) ORVEN4_GL_CALL(epoxy_glGetTextureLevelParameteriv, __VA_ARGS__)
#undef glGetTextureParameterfv
#define glGetTextureParameterfv(...) ORVEN4_GL_CALL(epoxy_glGetTextureParameterfv, __VA_ARGS__)
#undef glGetTextureParameteriv
#define glGetTextureParameteriv(...) ORVEN4_GL_CALL(epoxy_glGetTextureParameteriv, __VA_ARGS__)
#undef glGetUniformLocation
// Gives -1 for a name the linked program does not use, including a declared uniform the compiler
// dropped. The glProgramUniform calls ignore location -1, so a uniform absent from one generated
// program needs no special case.
#define glGetUniformLocation(...) ORVEN4_GL_CALL(epoxy_glGetUniformLocation, __VA_ARGS__)
#undef glGetVertexArrayIndexediv
#define glGetVertexArrayIndexediv(...) ORVEN4_GL_CALL(epoxy_glGetVertexArrayIndexediv, __VA_ARGS__)
#undef glIsEnabled
#define glIsEnabled(...) ORVEN4_GL_CALL(epoxy_glIsEnabled, __VA_ARGS__)
#undef glLinkProgram
#define glLinkProgram(...) ORVEN4_GL_CALL(epoxy_glLinkProgram, __VA_ARGS__)
#undef glLogicOp
#define glLogicOp(...) ORVEN4_GL_CALL(epoxy_glLogicOp, __VA_ARGS__)
#undef glMapNamedBufferRange
// Only the mapping is timed. Writing through the returned pointer happens outside the macro and
// counts as the program's time, even when the memory belongs to the driver.
#define glMapNamedBufferRange(...) ORVEN4_GL_CALL(epoxy_glMapNamedBufferRange, __VA_ARGS__)
#undef glNamedBufferData
#define glNamedBufferData(...) ORVEN4_GL_CALL(epoxy_glNamedBufferData, __VA_ARGS__)
#undef glNamedBufferStorage
// Storage made this way keeps its size for the life of the buffer, whereas glNamedBufferData may
// be called again on the same buffer to replace its store.
#define glNamedBufferStorage(...) ORVEN4_GL_CALL(epoxy_glNamedBufferStorage, __VA_ARGS__)
#undef glNamedFramebufferDrawBuffer
#define glNamedFramebufferDrawBuffer(...) ORVEN4_GL_CALL(epoxy_glNamedFramebufferDrawBuffer, __VA_ARGS__)
#undef glNamedFramebufferRenderbuffer
#define glNamedFramebufferRenderbuffer(...) ORVEN4_GL_CALL(epoxy_glNamedFramebufferRenderbuffer, __VA_ARGS__)
#undef glNamedFramebufferTexture
#define glNamedFramebufferTexture(...) ORVEN4_GL_CALL(epoxy_glNamedFramebufferTexture, __VA_ARGS__)
#undef glNamedFramebufferTextureLayer
#define glNamedFramebufferTextureLayer(...) ORVEN4_GL_CALL(epoxy_glNamedFramebufferTextureLayer, __VA_ARGS__)
#undef glNamedRenderbufferStorage
#define glNamedRenderbufferStorage(...) ORVEN4_GL_CALL(epoxy_glNamedRenderbufferStorage, __VA_ARGS__)
#undef glNamedRenderbufferStorageMultisample
#define glNamedRenderbufferStorageMultisample(...) ORVEN4_GL_CALL(epoxy_glNamedRenderbufferStorageMultisample, __VA_ARGS__)
#undef glPixelStorei
// Sets context state that later uploads and reads obey, so a row length or alignment left over
// from one transfer changes how the next one walks its memory.
#define glPixelStorei(...) ORVEN4_GL_CALL(epoxy_glPixelStorei, __VA_ARGS__)
#undef glPolygonMode
#define glPolygonMode(...) ORVEN4_GL_CALL(epoxy_glPolygonMode, __VA_ARGS__)
#undef glPolygonOffset
#define glPolygonOffset(...) ORVEN4_GL_CALL(epoxy_glPolygonOffset, __VA_ARGS__)
#undef glProgramUniform1fv
#define glProgramUniform1fv(...) ORVEN4_GL_CALL(epoxy_glProgramUniform1fv, __VA_ARGS__)
#undef glProgramUniform1i
#define glProgramUniform1i(...) ORVEN4_GL_CALL(epoxy_glProgramUniform1i, __VA_ARGS__)
#undef glProgramUniform1iv
#define glProgramUniform1iv(...) ORVEN4_GL_CALL(epoxy_glProgramUniform1iv, __VA_ARGS__)
#undef glProgramUniform2fv
#define glProgramUniform2fv(...) ORVEN4_GL_CALL(epoxy_glProgramUniform2fv, __VA_ARGS__)
#undef glProgramUniform2iv
#define glProgramUniform2iv(...) ORVEN4_GL_CALL(epoxy_glProgramUniform2iv, __VA_ARGS__)
#undef glProgramUniform3fv
#define glProgramUniform3fv(...) ORVEN4_GL_CALL(epoxy_glProgramUniform3fv, __VA_ARGS__)
#undef glProgramUniform3iv
#define glProgramUniform3iv(...) ORVEN4_GL_CALL(epoxy_glProgramUniform3iv, __VA_ARGS__)
#undef glProgramUniform4fv
// The count is in vec4s, not floats: for an array like light_diffuse[8][4] a count of 8 reads 32
// floats. The program is named in the call and need not be current.
#define glProgramUniform4fv(...) ORVEN4_GL_CALL(epoxy_glProgramUniform4fv, __VA_ARGS__)
#undef glProgramUniform4iv
#define glProgramUniform4iv(...) ORVEN4_GL_CALL(epoxy_glProgramUniform4iv, __VA_ARGS__)
#undef glProgramUniformMatrix4fv
// Here the count is in matrices: tex[8][16] with a count of 8 reads 128 floats. As those matrices
// lie column after column, they go in with transpose set to GL_FALSE.
#define glProgramUniformMatrix4fv(...) ORVEN4_GL_CALL(epoxy_glProgramUniformMatrix4fv, __VA_ARGS__)
#undef glProvokingVertex
// Chooses the vertex that gives a flat-shaded primitive its colour. OpenGL starts with the last
// one and Direct3D 9 uses the first, so the default does not match.
#define glProvokingVertex(...) ORVEN4_GL_CALL(epoxy_glProvokingVertex, __VA_ARGS__)
#undef glReadPixels
// Without a pixel pack buffer bound, the pixels must be in client memory on return, so the call
// also waits for the rendering that produces them.
#define glReadPixels(...) ORVEN4_GL_CALL(epoxy_glReadPixels, __VA_ARGS__)
#undef glReleaseShaderCompiler
#define glReleaseShaderCompiler(...) ORVEN4_GL_CALL(epoxy_glReleaseShaderCompiler, __VA_ARGS__)
#undef glSamplerParameterf
#define glSamplerParameterf(...) ORVEN4_GL_CALL(epoxy_glSamplerParameterf, __VA_ARGS__)
#undef glSamplerParameterfv
#define glSamplerParameterfv(...) ORVEN4_GL_CALL(epoxy_glSamplerParameterfv, __VA_ARGS__)
#undef glSamplerParameteri
#define glSamplerParameteri(...) ORVEN4_GL_CALL(epoxy_glSamplerParameteri, __VA_ARGS__)
#undef glScissor
#define glScissor(...) ORVEN4_GL_CALL(epoxy_glScissor, __VA_ARGS__)
#undef glShadeModel
#define glShadeModel(...) ORVEN4_GL_CALL(epoxy_glShadeModel, __VA_ARGS__)
#undef glShaderSource
#define glShaderSource(...) ORVEN4_GL_CALL(epoxy_glShaderSource, __VA_ARGS__)
#undef glStencilFuncSeparate
#define glStencilFuncSeparate(...) ORVEN4_GL_CALL(epoxy_glStencilFuncSeparate, __VA_ARGS__)
#undef glStencilMask
#define glStencilMask(...) ORVEN4_GL_CALL(epoxy_glStencilMask, __VA_ARGS__)
#undef glStencilMaskSeparate
#define glStencilMaskSeparate(...) ORVEN4_GL_CALL(epoxy_glStencilMaskSeparate, __VA_ARGS__)
#undef glStencilOpSeparate
#define glStencilOpSeparate(...) ORVEN4_GL_CALL(epoxy_glStencilOpSeparate, __VA_ARGS__)
#undef glTextureParameteri
#define glTextureParameteri(...) ORVEN4_GL_CALL(epoxy_glTextureParameteri, __VA_ARGS__)
#undef glTextureParameteriv
#define glTextureParameteriv(...) ORVEN4_GL_CALL(epoxy_glTextureParameteriv, __VA_ARGS__)
#undef glTextureStorage2D
#define glTextureStorage2D(...) ORVEN4_GL_CALL(epoxy_glTextureStorage2D, __VA_ARGS__)
#undef glTextureSubImage2D
#define glTextureSubImage2D(...) ORVEN4_GL_CALL(epoxy_glTextureSubImage2D, __VA_ARGS__)
#undef glTextureSubImage3D
#define glTextureSubImage3D(...) ORVEN4_GL_CALL(epoxy_glTextureSubImage3D, __VA_ARGS__)
#undef glUniform1f
// Writes to the program made current by glUseProgram, unlike the glProgramUniform entries, so the
// order of the two calls matters.
#define glUniform1f(...) ORVEN4_GL_CALL(epoxy_glUniform1f, __VA_ARGS__)
#undef glUnmapNamedBuffer
// Returns GL_FALSE when the buffer's contents were lost while it was mapped. That result passes
// through the macro and the data must then be written again.
#define glUnmapNamedBuffer(...) ORVEN4_GL_CALL(epoxy_glUnmapNamedBuffer, __VA_ARGS__)
#undef glUseProgram
#define glUseProgram(...) ORVEN4_GL_CALL(epoxy_glUseProgram, __VA_ARGS__)
#undef glVertexArrayAttribBinding
#define glVertexArrayAttribBinding(...) ORVEN4_GL_CALL(epoxy_glVertexArrayAttribBinding, __VA_ARGS__)
#undef glVertexArrayAttribFormat
#define glVertexArrayAttribFormat(...) ORVEN4_GL_CALL(epoxy_glVertexArrayAttribFormat, __VA_ARGS__)
#undef glVertexArrayAttribIFormat
// Keeps integer data as integers for shader inputs of integer type. Inputs declared as floats or
// vectors of floats need glVertexArrayAttribFormat instead.
#define glVertexArrayAttribIFormat(...) ORVEN4_GL_CALL(epoxy_glVertexArrayAttribIFormat, __VA_ARGS__)
#undef glVertexArrayElementBuffer
#define glVertexArrayElementBuffer(...) ORVEN4_GL_CALL(epoxy_glVertexArrayElementBuffer, __VA_ARGS__)
#undef glVertexArrayVertexBuffer
#define glVertexArrayVertexBuffer(...) ORVEN4_GL_CALL(epoxy_glVertexArrayVertexBuffer, __VA_ARGS__)
#undef glViewport
// Covers only the rectangle. The depth range of a Direct3D viewport, its min z and max z, goes
// through glDepthRangef, so a change of viewport can need both calls.
#define glViewport(...) ORVEN4_GL_CALL(epoxy_glViewport, __VA_ARGS__)
