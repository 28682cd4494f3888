package ovaccessjavatest;

import brisen.amberlin.ovaccess.OVAdaptorChannel;
import brisen.amberlin.ovaccess.OVDatabaseContext;
import brisen.amberlin.ovaccess.OVSQLExpression;
import brisen.amberlin.ovcontrol.OVEditingContext;
import brisen.amberlin.ovcontrol.OVFetchSpecification;

/**
 * Sets a delegate (or null) and has the receiver ask it in the very next
 * native, for the kept-delegate cases (the C++ side looks at the proxies'
 * lives and at the database).
 */
public final class KeptDelegateDriver {
    private KeptDelegateDriver() {
    }

    /** Sets the channel's delegate, opens the channel, then evaluates the statement (none for null). */
    public static void setAndEvaluate(OVAdaptorChannel channel, Object delegate, String statement) {
        channel.setDelegate(delegate);
        if (!channel.isOpen()) {
            channel.openChannel();
        }
        if (statement != null) {
            channel.evaluateExpression(OVSQLExpression.expressionForString(statement));
        }
    }

    /** Sets the context's delegate, then fetches every employee: how many the fetch answered. */
    public static int setAndFetch(OVDatabaseContext context, OVEditingContext editingContext, Object delegate) {
        context.setDelegate(delegate);
        return editingContext.objectsWithFetchSpecification(new OVFetchSpecification("Employee", null, null)).count();
    }
}
