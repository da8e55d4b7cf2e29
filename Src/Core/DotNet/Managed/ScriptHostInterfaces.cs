// The interfaces through which the engine drives the managed script hosts
// and the hosts call back into the engine.
using System;
using System.Runtime.InteropServices;

namespace Kavlo.ManagedScriptHost
{
    // Output a script writes, by kind.
    [Guid("5A36FE8E-B014-4C3D-8E1A-06A9878D1A2A")]
    public interface IKVScriptCallback
    {
        void WriteProgress(string activity, int percent);
        void WriteDebugLine(string text);
        void WriteErrorLine(string text);
        void WriteLine(string text);
        void WriteVerboseLine(string text);
        void WriteWarningLine(string text);
    }

    [Guid("0568E87B-D44C-476B-B381-7D04938D14DF")]
    public interface IKVScriptParam
    {
        string Name { get; }
        object Value { get; set; }
    }

    // The values a script sees by name, and reads back after its run.
    [Guid("BE4B10E8-617B-4E5A-B82B-866384FB7607")]
    public interface IKVScriptParamCollection
    {
        void Add(string name, object value, out IKVScriptParam param);
        void GetValue(string name, out object value);
    }

    // Constants every script of an engine sees.
    [Guid("00137A7C-4483-48FE-93D3-410A4CD4B2D2")]
    public interface IKVScriptConstantList
    {
        void Add(string name, object value);
    }

    // A managed script engine.
    [Guid("1A8F121B-28E2-4AA7-A719-82B1DA8DABC6")]
    public interface IKVScriptEngine
    {
        // Runs the script to its end, or until the stop event is signalled.
        void Execute(string script, IKVScriptParamCollection parameters, IKVScriptCallback callback,
                     int stopEvent, out bool success);
        void GetConstants(out IKVScriptConstantList constants);
        void SetLibraryPath(string folder);
    }
}
