// The managed class behind the tests' backed action: says its Text into the
// variable SAID and the number of runs of this object into RUNS, fails on
// demand, and delivers mail to every attached mailbox.
using System;
using System.Collections.Generic;
using Kavlo.ManagedScriptHost.CustomActions;

namespace Kavlo.Tests.BackedActions
{
    public class Say : ICustomAction, ICustomActionDesignTime, ICustomActionMailboxHandler
    {
        static readonly List<ICustomActionMailbox> PostOffice = new List<ICustomActionMailbox>();
        int runs;

        static string Text(ICustomActionContext context)
        {
            return Convert.ToString(context.PropertyStore["Text"]);
        }

        public bool Validate(ICustomActionValidateContext context)
        {
            if (Text(context) != "")
                return true;
            context.AddError("Text", "must not be blank");
            return false;
        }

        public bool Execute(ICustomActionExecuteContext context)
        {
            if (Text(context) == "throw")
                throw new InvalidOperationException("told to fail");
            context.ActionInfo.SetVariable("SAID", Text(context));
            context.ActionInfo.SetVariable("RUNS", ++runs);
            return true;
        }

        public bool GetCanTerminate()
        {
            return false;
        }

        public void Terminate(ICustomActionExecuteContext context)
        {
        }

        public void OnLoaded(ICustomActionDesignTimeContext context)
        {
            if (Text(context) == "throw")
                throw new InvalidOperationException("not loaded");
        }

        public void OnPropertiesChanged(ICustomActionDesignTimeContext context)
        {
            if (Text(context) == "throw")
                throw new InvalidOperationException("not changed");
        }

        public void AttachMailbox(ICustomActionMailbox mailbox)
        {
            lock (PostOffice)
                PostOffice.Add(mailbox);
        }

        public void DetachMailbox(ICustomActionMailbox mailbox)
        {
            lock (PostOffice)
                PostOffice.Remove(mailbox);
        }

        public void DeliverMessage(ICustomActionMessage message, ICustomActionMailboxContext context)
        {
            List<ICustomActionMailbox> mailboxes;
            lock (PostOffice)
                mailboxes = new List<ICustomActionMailbox>(PostOffice);
            foreach (ICustomActionMailbox mailbox in mailboxes)
                mailbox.Post(message);
        }
    }
}
